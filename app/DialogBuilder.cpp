/*
 * Turns a dialog template into child widgets at fixed pixel positions. BuildDialog looks the
 * template up and passes it to BuildDialogControls, which makes a CDialogUnits for it, gives the
 * parent the resulting font, then creates and places the controls one by one. The font comes first
 * because, without a fixed pixel size, the scale is measured from it.
 */
#include "app/DialogBuilder.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetricsF>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QWidget>
#include <cmath>

#include "app/MessageList.h"
#include "app/ResourceModule.h"

namespace {

// A dialog unit is a quarter of the average character width and an eighth of the line height.
constexpr double kUnitsPerCharacterWidth = 4.0;
constexpr double kUnitsPerCharacterHeight = 8.0;
constexpr char kAverageWidthSample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kAverageWidthSampleLength = 52;

// A font is never shrunk below this to fit a fixed-size form.
constexpr int kSmallestFontPixels = 8;

// The icon control shows the program icon at the standard size of a dialog icon.
constexpr int kDialogIconPixels = 32;

// A progress bar starts empty over the default range of a fresh bar control.
constexpr int kInitialProgressMaximum = 100;

int Round(double value) {
    return static_cast<int>(std::lround(value));
}

// Sets what depends on the control's kind; the object name and the geometry are left to
// BuildDialogControls. The parent owns the widget returned.
QWidget* CreateControl(const DialogControl& control, const CResourceModule& resources,
                       QWidget* parent) {
    switch (control.kind) {
        case DialogControl::Kind::Label: {
            auto* label = new QLabel(control.text, parent);
            // Left to itself, a QLabel guesses the format and would render a text that looks like
            // markup as rich text.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment((control.centred ? Qt::AlignHCenter : Qt::AlignLeft) |
                                Qt::AlignTop);
            return label;
        }
        case DialogControl::Kind::Button: {
            auto* button = new QPushButton(control.text, parent);
            button->setDefault(control.isDefault);
            // In a QDialog push buttons are auto-default unless told otherwise, and one with the
            // focus would then take Enter from the template's default button.
            button->setAutoDefault(control.isDefault);
            return button;
        }
        case DialogControl::Kind::ComboBox: {
            auto* combo = new QComboBox(parent);
            combo->setEditable(false);
            return combo;
        }
        case DialogControl::Kind::List:
            return new CMessageList(parent);
        case DialogControl::Kind::Progress: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            bar->setRange(0, kInitialProgressMaximum);
            bar->setValue(0);
            return bar;
        }
        case DialogControl::Kind::Icon: {
            auto* label = new QLabel(parent);
            label->setPixmap(resources.Icon(control.resource)
                                 .pixmap(QSize(kDialogIconPixels, kDialogIconPixels)));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case DialogControl::Kind::Picture: {
            auto* label = new QLabel(parent);
            label->setPixmap(resources.Bitmap(control.resource));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
    }
    return nullptr;
}

}  // namespace

QFont DialogFont(const DialogTemplate& dialog) {
    QFont font(dialog.fontFamily);
    font.setPointSize(dialog.fontPointSize);
    if (dialog.fixedPitch) {
        // The hint decides only when the family is missing: Qt then looks for a typewriter-like
        // substitute, which keeps columns aligned.
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
    }
    return font;
}

// Two ways to a scale. With pixelSize the scale is given and the font is fitted to it: 600 pixels
// over 300 units make 2 pixels a unit, so a line has 8 × 2 = 16 pixels. Without it the font is
// given and the scale is measured from it.
CDialogUnits::CDialogUnits(const DialogTemplate& dialog) : font_(DialogFont(dialog)) {
    if (dialog.pixelSize) {
        pixelsPerUnitX_ = static_cast<double>(dialog.pixelSize->width()) / dialog.size.width();
        pixelsPerUnitY_ = static_cast<double>(dialog.pixelSize->height()) / dialog.size.height();
        // The form's texts were laid out in character cells of 4 × 8 units: the font is sized
        // so that a line fits its cell, or multi-line texts lose their last lines.
        const double cellHeight = kUnitsPerCharacterHeight * pixelsPerUnitY_;
        // Starts at the cell height cut to whole pixels and goes down one at a time, since a line
        // is usually taller than the font's pixel size. The loop stops at the smallest size even
        // if the line still does not fit.
        int pixels = static_cast<int>(cellHeight);
        font_.setPixelSize(pixels);
        while (pixels > kSmallestFontPixels && QFontMetricsF(font_).height() > cellHeight) {
            font_.setPixelSize(--pixels);
        }
        return;
    }
    const QFontMetricsF metrics(font_);
    const double averageWidth =
        metrics.horizontalAdvance(QLatin1String(kAverageWidthSample)) / kAverageWidthSampleLength;
    // The averages are rounded to whole pixels before the division: a width of 6.6 becomes 7 and
    // gives 1.75 pixels a unit, not 1.65.
    pixelsPerUnitX_ = std::round(averageWidth) / kUnitsPerCharacterWidth;
    pixelsPerUnitY_ = std::round(metrics.height()) / kUnitsPerCharacterHeight;
}

// Rounds the edges, not the width and height, so that controls which touch in units also touch in
// pixels. At 1.75 pixels a unit, x 2 and width 5 give edges 3.5 and 12.25, rounded to 4 and 12; a
// neighbour at x 7 starts at 12 as well. Rounding the width by itself (8.75 to 9) would overlap it
// by a pixel.
QRect CDialogUnits::ToPixels(const QRect& units) const {
    const int left = Round(units.x() * pixelsPerUnitX_);
    const int top = Round(units.y() * pixelsPerUnitY_);
    const int right = Round((units.x() + units.width()) * pixelsPerUnitX_);
    const int bottom = Round((units.y() + units.height()) * pixelsPerUnitY_);
    return QRect(left, top, right - left, bottom - top);
}

QSize CDialogUnits::ToPixels(const QSize& units) const {
    return QSize(Round(units.width() * pixelsPerUnitX_), Round(units.height() * pixelsPerUnitY_));
}

std::optional<DialogTemplate> BuildDialog(int id, const CResourceModule& resources,
                                          QDialog& dialog) {
    auto found = resources.Dialog(id);
    if (found) {
        dialog.setWindowTitle(found->caption);
        dialog.setFixedSize(BuildDialogControls(*found, resources, &dialog));
    }
    return found;
}

QSize BuildDialogControls(const DialogTemplate& dialog, const CResourceModule& resources,
                          QWidget* parent) {
    const CDialogUnits units(dialog);
    parent->setFont(units.Font());
    for (const DialogControl& control : dialog.controls) {
        QWidget* widget = CreateControl(control, resources, parent);
        // Controls with id 0 stay unnamed, so a search by ControlName cannot find them.
        if (control.id != 0) {
            widget->setObjectName(ControlName(control.id));
        }
        QRect rect = units.ToPixels(control.rect);
        if (control.kind == DialogControl::Kind::ComboBox) {
            // The template's height includes the opened list; the closed box keeps its own.
            rect.setHeight(widget->sizeHint().height());
        }
        widget->setGeometry(rect);
    }
    return units.ToPixels(dialog.size);
}

QString ControlName(int id) {
    return QString::number(id);
}
