/*
 * Renders a ports listing twice over: as an aligned table with detail lines and a closing note, or
 * as JSON objects. For the table, each report becomes a row of cells, the column widths are taken
 * over all rows, and only then are lines written, each followed by its port's details. The text
 * form escapes outside strings itself and drops what would repeat; the JSON form hands values to
 * the JSON writer as they are and keeps them all, with null for several kinds of missing value.
 */
#include "cli/output/PortsFormatting.h"

#include <algorithm>
#include <array>
#include <vector>

#include "cli/output/Formatting.h"
#include "cli/output/TerminalText.h"
#include "cli/output/TextTable.h"
#include "portrun/JsonWriter.h"
#include "serial/EnumWords.h"

namespace {

// The gap TableLine leaves between columns: the details under a row start below its second.
constexpr std::size_t kColumnGap = 2;

std::string ComName(int comNumber) {
    return "COM" + std::to_string(comNumber);
}

// The device as mapped, and where a link leads when it is one.
std::string DeviceCell(const PortReport& report) {
    std::string cell = PrintableText(report.device);
    // The arrow appears only when resolving changed the path, so a plain device is not shown
    // twice.
    if (report.resolvedDevice != report.device) {
        cell += " -> " + PrintableText(report.resolvedDevice);
    }
    return cell;
}

std::string OrDash(const std::string& text) {
    // An empty value still fills its cell, so the reader can tell it from a shifted column.
    return text.empty() ? std::string("-") : PrintableText(text);
}

// "FTDI FT232R USB UART, serial A12BC3DE"
std::string AdapterText(const UsbDetails& usb) {
    // A separator is added only when something stands before it: a serial number alone gives
    // "serial A1", with no comma. When all three strings are empty the result is empty, and
    // DetailsOf then leaves the USB line out.
    std::string text = usb.manufacturer;
    if (!usb.product.empty()) {
        text += (text.empty() ? "" : " ") + usb.product;
    }
    if (!usb.serialNumber.empty()) {
        text += (text.empty() ? "serial " : ", serial ") + usb.serialNumber;
    }
    return PrintableText(text);
}

TableRow RowOf(const PortReport& report) {
    // The cells must stay in the order of the headings in FormatPortsText, since only their
    // position ties them together. Text from outside is escaped here, before the widths are
    // measured, so that the padding fits what is printed.
    return {ComName(report.comNumber),
            DeviceCell(report),
            std::string(PortStatusName(report.status)),
            OrDash(report.driver),
            report.usb ? PrintableText(report.usb->vendorId + ":" + report.usb->productId) : "-",
            report.latencyTimerMs ? std::to_string(*report.latencyTimerMs) + " ms" : "-"};
}

// The lines under a port's row, without their indent.
std::vector<std::string> DetailsOf(const PortReport& report) {
    std::vector<std::string> details;
    for (const std::string& name : report.byIdNames) {
        // A port mapped by its by-id path already shows that name in the DEVICE cell.
        if (name != report.device) {
            details.push_back("by-id: " + PrintableText(name));
        }
    }
    if (report.usb) {
        if (std::string adapter = AdapterText(*report.usb); !adapter.empty()) {
            details.push_back("USB: " + adapter);
        }
    }
    if (report.status != PortStatus::Free) {
        details.push_back(PrintableText(report.reason));
    }
    // The note does not depend on the status: a free port can have one too.
    if (!report.latencyNote.empty()) {
        details.push_back("note: " + PrintableText(report.latencyNote));
    }
    return details;
}

std::string ClosingNote(const PortsListing& listing) {
    // The two notes exclude each other. A fixed table that left nothing out, or a group that maps
    // at least one port, gets none.
    if (listing.fixedTable && listing.absentLeftOut > 0) {
        return "No Ports group in Dovrel.conf, so the fixed table is in use; " +
               std::to_string(listing.absentLeftOut) +
               (listing.absentLeftOut == 1 ? " port whose device is absent is"
                                           : " ports whose device is absent are") +
               " left out (velnor ports --all lists them).\n";
    }
    if (!listing.fixedTable && listing.rows.empty()) {
        return "The Ports group of Dovrel.conf maps no port: add entries such as "
               "COM1=/dev/ttyUSB0, or remove the group to use the fixed table.\n";
    }
    return {};
}

std::string JsonArray(const std::vector<std::string>& items) {
    CJsonArray array;
    for (const std::string& item : items) {
        // Items go in raw, so the caller must pass finished JSON: names quoted by JsonString, or
        // the text of whole objects. A bare name would break the array.
        array.AddRaw(item);
    }
    return array.Text();
}

void AddTextOrNull(CJsonObject& object, std::string_view key, const std::string& text) {
    // For fields where empty means there is nothing to tell. Others, such as the reason and the
    // USB strings, are added directly and stay "" when empty.
    if (text.empty()) {
        object.AddNull(key);
    } else {
        object.Add(key, text);
    }
}

// In PortStatus's order.
constexpr const char* kPortStatusCodes[] = {"free", "absent", "no-permission", "in-use",
                                            "unusable"};
// Stops the build when the number of codes no longer fits the enum up to Unusable. It does not see
// their order, so reordering PortStatus means reordering the codes as well.
static_assert(std::size(kPortStatusCodes) == WordCount(PortStatus::Unusable));

}  // namespace

std::string_view PortStatusCode(PortStatus status) {
    return WordFor(status, kPortStatusCodes, "unusable");
}

std::string FormatPortsText(const PortsListing& listing) {
    std::string text;
    if (!listing.rows.empty()) {
        // The headings are row 0, so they count towards the widths, and the row of listing.rows[i]
        // is rows[i + 1].
        std::vector<TableRow> rows{{"PORT", "DEVICE", "STATUS", "DRIVER", "USB", "LATENCY"}};
        for (const PortReport& report : listing.rows) {
            rows.push_back(RowOf(report));
        }
        const std::vector<std::size_t> widths = ColumnWidths(rows);
        // With a first column five wide, as for "COM12", details start after 5 + 2 = 7 spaces,
        // under the device.
        const std::string indent(widths[0] + kColumnGap, ' ');
        text += TableLine(rows[0], widths);
        for (std::size_t i = 0; i < listing.rows.size(); ++i) {
            text += TableLine(rows[i + 1], widths);
            // Details are not part of the measured rows, so a long by-id path does not widen a
            // column.
            for (const std::string& detail : DetailsOf(listing.rows[i])) {
                text += indent + detail + "\n";
            }
        }
    }
    const std::string note = ClosingNote(listing);
    if (!note.empty()) {
        // The blank line only parts the note from a table; a note alone starts the output.
        text += (text.empty() ? "" : "\n") + note;
    }
    return text;
}

std::string FormatPortJson(const PortReport& report) {
    std::vector<std::string> byId;
    // Unlike the text, this keeps a name that equals the device, so scripts get the full list.
    for (const std::string& name : report.byIdNames) {
        byId.push_back(JsonString(name));
    }
    std::vector<std::string> holders;
    for (const PortHolder& holder : report.holders) {
        holders.push_back(CJsonObject().Add("pid", holder.pid).Add("name", holder.name).Text());
    }
    CJsonObject object;
    object.Add("schema", kJsonSchemaVersion)
        .Add("event", "port")
        .Add("port", ComName(report.comNumber))
        .Add("device", report.device)
        .Add("resolved_device", report.resolvedDevice)
        .AddRaw("by_id", JsonArray(byId));
    if (report.usb) {
        const UsbDetails& usb = *report.usb;
        object.AddRaw("usb", CJsonObject()
                                 .Add("vendor_id", usb.vendorId)
                                 .Add("product_id", usb.productId)
                                 .Add("manufacturer", usb.manufacturer)
                                 .Add("product", usb.product)
                                 .Add("serial_number", usb.serialNumber)
                                 .Add("driver", usb.driver)
                                 .Text());
    } else {
        object.AddNull("usb");
    }
    AddTextOrNull(object, "driver", report.driver);
    if (report.latencyTimerMs) {
        object.Add("latency_timer_ms", *report.latencyTimerMs);
    } else {
        object.AddNull("latency_timer_ms");
    }
    object.Add("status", PortStatusCode(report.status)).Add("reason", report.reason);
    // The group fields mean something only where the device's group was looked at.
    AddTextOrNull(object, "group", report.group);
    // An empty group marks that it was not looked at. Both flags are then null, since false would
    // read as an answer.
    if (report.group.empty()) {
        object.AddNull("user_in_group").AddNull("only_new_login_missing");
    } else {
        object.Add("user_in_group", report.userInGroup)
            .Add("only_new_login_missing", report.onlyNewLoginMissing);
    }
    AddTextOrNull(object, "fix_command", report.fixCommand);
    object.AddRaw("holders", JsonArray(holders));
    AddTextOrNull(object, "latency_note", report.latencyNote);
    return object.Text();
}

std::string FormatPortsSummaryJson(const PortsListing& listing) {
    return CJsonObject()
        .Add("schema", kJsonSchemaVersion)
        .Add("event", "summary")
        .AddNull("port")
        .Add("source", listing.fixedTable ? "fixed-table" : "ports-group")
        .Add("listed", static_cast<int>(listing.rows.size()))
        .Add("absent_left_out", listing.absentLeftOut)
        .Text();
}
