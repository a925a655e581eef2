/*
 * Draws one port's tile from a TileView. Show picks the words and colours for the state and refits
 * the fonts when the headline or detail changed; a resize refits them too. Size flows one way: the
 * layout shares out the tile's height, FitText derives the fonts from the tile's height and width,
 * and FitName then cuts the name to the width at the font just set. The word functions turn enum
 * values into translated phrases, empty where there is nothing to say.
 */
#include "stationapp/PortTile.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "portrun/RunWords.h"
#include "portrun/TextWidth.h"
#include "serial/TerminalText.h"

namespace {

struct TileColours {
    const char* background;
    const char* text;
};

// Idle leaves the switch for the neutral grey at the end, which also serves a value outside the
// enum.
TileColours ColoursOf(TileState state) {
    switch (state) {
        case TileState::Passed:
            return {"#1b7f2a", "#ffffff"};
        case TileState::Failed:
        case TileState::OpenFailed:
        case TileState::LogFailed:
            return {"#c0141c", "#ffffff"};
        case TileState::Updating:
            return {"#f2b705", "#000000"};
        case TileState::Waiting:
        case TileState::Connecting:
            return {"#1f4e8c", "#ffffff"};
        case TileState::DeviceAway:
        case TileState::Removed:
            return {"#6b6b6b", "#ffffff"};
        case TileState::Idle:
            break;
    }
    return {"#d9d9d9", "#000000"};
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// The switch has no default, so a compiler that warns of unhandled enumerators can point at a
// reason without words; such a value gives an empty string.
QString ReasonWords(FailureReason reason) {
    switch (reason) {
        case FailureReason::None:
            return {};
        case FailureReason::NoDevice:
            return CPortTile::tr("the device is not there");
        case FailureReason::NoPermission:
            return CPortTile::tr("no permission to open the port");
        case FailureReason::PortBusy:
            return CPortTile::tr("another program holds the port");
        case FailureReason::NotSerial:
            return CPortTile::tr("not a serial port");
        case FailureReason::OpenFailed:
            return CPortTile::tr("the port cannot be opened");
        case FailureReason::SystemConsole:
            return CPortTile::tr("the port is the system console");
        case FailureReason::NoAnswer:
            return CPortTile::tr("the receiver did not answer");
        case FailureReason::AckTimeout:
            return CPortTile::tr("the receiver stopped answering");
        case FailureReason::CompletionTimeout:
            return CPortTile::tr("the receiver did not report completion");
        case FailureReason::UnknownBoard:
            return CPortTile::tr("unknown board");
        case FailureReason::MissingImage:
            return CPortTile::tr("no image for this board");
        case FailureReason::SpeedFixed:
        case FailureReason::SpeedNotSet:
            return CPortTile::tr("the line cannot be set to the board's speed");
        case FailureReason::DeviceLost:
            return CPortTile::tr("the device went away during the update");
        case FailureReason::Interrupted:
            return CPortTile::tr("interrupted");
        case FailureReason::WriteFailed:
            return CPortTile::tr("a block could not be sent");
        case FailureReason::RestartLoop:
            return CPortTile::tr("the receiver kept restarting the update");
        case FailureReason::UnfinishedReply:
            return CPortTile::tr("the receiver's answer was cut short");
        case FailureReason::ReceiverUnconfirmed:
            return CPortTile::tr("a receiver may have been missed");
        case FailureReason::UnexpectedBoard:
            return CPortTile::tr("not a board this bench expects");
    }
    return {};
}

QString PhaseWords(StationPhase phase) {
    switch (phase) {
        case StationPhase::Connecting:
            return CPortTile::tr("connecting");
        case StationPhase::AwaitingDevice:
            return CPortTile::tr("device away");
        case StationPhase::Waiting:
            return CPortTile::tr("waiting for a receiver");
        case StationPhase::Updating:
            return CPortTile::tr("updating");
        case StationPhase::SwitchOff:
            return CPortTile::tr("done: switch it off");
        case StationPhase::Stopped:
            return CPortTile::tr("stopped");
    }
    return {};
}

QString DurationWords(double seconds) {
    return Text(FormatDuration(seconds));
}

CPortTile::CPortTile(QWidget* parent)
    : QFrame(parent),
      name_(new QLabel(this)),
      headline_(new QLabel(this)),
      detail_(new QLabel(this)),
      note_(new QLabel(this)),
      counts_(new QLabel(this)),
      toggle_(new QPushButton(this)) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // The grid gives every tile the same share of the window, whatever its words: the text is
    // fitted to the tile (FitText), never the tile to the text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    for (QLabel* label : {name_, headline_, detail_, note_, counts_}) {
        label->setAlignment(Qt::AlignCenter);
        // Names and messages are shown letter for letter, not read as rich text.
        label->setTextFormat(Qt::PlainText);
        // The labels ignore their size hints as the tile does: a long text or a larger font cannot
        // claim more room than its share.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        label->setMinimumSize(1, 1);
    }
    detail_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    // Shares of the tile's height, the text sized to them by FitText.
    layout->addWidget(name_, 2);
    // The stretch factors add up to 17 (2 + 6 + 5 + 2 + 2); FitText counts on the headline's 6 of
    // 17, so the two must change together.
    layout->addWidget(headline_, 6);
    layout->addWidget(detail_, 5);
    layout->addWidget(note_, 2);
    layout->addWidget(counts_, 2);
    layout->addWidget(toggle_, 0, Qt::AlignHCenter);
    // A click changes nothing in the tile itself: the button's text follows view.running at the
    // next Show.
    connect(toggle_, &QPushButton::clicked, this, &CPortTile::ToggleRequested);
}

void CPortTile::Show(const TileView& view) {
    // The device is added only when it says more than the port's own name. Both values go into one
    // arg call, which replaces the markers together, so a "%2" within a port's name stays as it
    // is.
    const QString name =
        view.device.empty() || view.device == view.port
            ? Text(PrintableText(view.port))
            : tr("%1  (%2)").arg(Text(PrintableText(view.port)), Text(PrintableText(view.device)));
    // The search for the best cut is repeated here only for a new name; changes of width or font
    // reach it through FitText.
    if (const std::string full = name.toStdString(); full != fullName_) {
        fullName_ = full;
        FitName();
    }
    QString headline;
    QString detail;
    switch (view.state) {
        case TileState::Idle:
            headline = tr("not started");
            break;
        case TileState::Connecting:
            headline = tr("connecting");
            break;
        case TileState::DeviceAway:
            headline = tr("device away");
            break;
        case TileState::Waiting:
            headline = tr("waiting for a receiver");
            break;
        case TileState::Updating:
            headline = tr("updating %1%").arg(view.percent);
            // Asked before the time left, so an estimate still present is not shown once the
            // update waits for completion.
            if (view.awaitsCompletion) {
                detail = tr("%1 %2: waiting for the receiver to finish")
                             .arg(Text(view.board), Text(view.image));
            } else if (view.secondsLeft) {
                detail =
                    tr("%1 %2: %3 left")
                        .arg(Text(view.board), Text(view.image), DurationWords(*view.secondsLeft));
            } else {
                detail = tr("%1 %2").arg(Text(view.board), Text(view.image));
            }
            break;
        case TileState::Passed:
            headline = tr("PASS");
            detail = tr("%1 %2 in %3")
                         .arg(Text(view.board), Text(view.image), DurationWords(view.seconds));
            break;
        case TileState::Failed:
            headline = tr("FAIL");
            detail = ReasonWords(view.reason) + "\n" + Text(view.message);
            break;
        case TileState::OpenFailed:
            headline = tr("FAIL: port not opened");
            detail = Text(view.message);
            break;
        case TileState::LogFailed:
            headline = tr("FAIL: record not written");
            detail = Text(view.message);
            break;
        case TileState::Removed:
            headline = tr("device gone");
            break;
    }
    // Compared before the labels take the new words; after setText both sides would be equal and
    // the fonts would never be refitted. Counts and note are left out because no font size depends
    // on their words.
    const bool refit = headline != headline_->text() || detail != detail_->text();
    headline_->setText(headline);
    detail_->setText(detail);
    detail_->setToolTip(detail);
    // A result stays in the headline while the port may already be in its next phase, so the note
    // tells that phase. A stopped port or another state leaves the note empty.
    const bool outcome = view.state == TileState::Passed || view.state == TileState::Failed;
    note_->setText(outcome && view.running ? PhaseWords(view.phase) : QString());
    counts_->setText(tr("passed %1   failed %2   interrupted %3")
                         .arg(view.counts.completed)
                         .arg(view.counts.failed)
                         .arg(view.counts.interrupted));
    toggle_->setText(view.running ? tr("Stop") : tr("Start"));
    // colouredAs_ starts empty, which differs from every state, so the first Show sets the
    // colours.
    if (colouredAs_ != view.state) {
        // A style sheet is costly to apply: only when the colours change, not on every block.
        colouredAs_ = view.state;
        const TileColours colours = ColoursOf(view.state);
        setStyleSheet(QStringLiteral("CPortTile { background: %1; } QLabel { color: %2; }")
                          .arg(colours.background, colours.text));
    }
    setAccessibleName(Text(view.port) + ": " + headline);
    if (refit) {
        FitText();
    }
}

QString CPortTile::Headline() const {
    return headline_->text();
}

QString CPortTile::Name() const {
    return name_->text();
}

QString CPortTile::Detail() const {
    return detail_->text();
}

QString CPortTile::Counts() const {
    return counts_->text();
}

void CPortTile::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Show skips the fitting when its words are unchanged, so a new size has to start it here.
    FitText();
}

void CPortTile::FitText() {
    // The headline is as large as its words allow: up to a quarter of the tile's height, and
    // narrow enough to stay on one line ("PASS" grows larger than "waiting for a receiver").
    // The other lines follow the tile's height.
    const auto sized = [](QLabel* label, int pixels, bool bold) {
        QFont font = label->font();
        font.setPixelSize(pixels);
        font.setBold(bold);
        // Setting a font makes the label update its geometry and repaint, so an equal font is not
        // set again.
        if (font != label->font()) {
            label->setFont(font);
        }
    };
    // A tile 400 pixels high gives 20; the limits keep small tiles readable and large ones in
    // proportion.
    const int small = std::clamp(height() / 20, 9, 32);
    // Three quarters of the headline's 6/17 share of the height: at 340 pixels, 120 for the share
    // and 90 for the font. The button's own height is not taken off.
    int headline = std::clamp(height() * 6 / 17 * 3 / 4, 12, 160);
    const int room = width() * 9 / 10;
    QFont font = headline_->font();
    // Measured in bold because it is set in bold below; the regular face would come out narrower.
    font.setBold(true);
    // Each round takes off a tenth, rounded down: 90, 81, 72, 64 and so on. The size falls every
    // time, and at 12 or less it is taken without measuring, so the loop ends even when no size
    // fits.
    for (; headline > 12; headline = headline * 9 / 10) {
        font.setPixelSize(headline);
        if (QFontMetrics(font).horizontalAdvance(headline_->text()) <= room) {
            break;
        }
    }
    sized(headline_, headline, true);
    sized(name_, std::clamp(small * 5 / 4, 10, 40), true);
    // Must follow the name's new font, since FitName measures with the font the label has now.
    FitName();
    // A failure's whole message is long: smaller, so that it fits in full.
    constexpr qsizetype kLongDetail = 80;
    // With small at 20, a detail of more than 80 characters is set at 13.
    sized(detail_, detail_->text().size() > kLongDetail ? small * 2 / 3 : small, false);
    sized(note_, small, false);
    sized(counts_, small, false);
}

// Cuts are counted in terminal columns but measured in pixels, as letters of a proportional font
// differ in width; the number of columns therefore has to be searched for, not worked out.
void CPortTile::FitName() {
    const QFontMetrics metrics(name_->font());
    const int room = width() * 9 / 10;
    const auto fits = [&](std::size_t columns) {
        return metrics.horizontalAdvance(Text(ShortenedInMiddle(fullName_, columns))) <= room;
    };
    // The most columns whose cut fits (the narrower a cut, the fewer pixels it takes).
    std::size_t most = DisplayWidth(fullName_);
    if (!fits(most)) {
        std::size_t least = 1;
        while (least + 1 < most) {
            // Bisection: `most` is known not to fit, `least` fits or is the floor of 1, which is
            // taken unmeasured. For a name of 20 columns with room for 12, the tries are 10
            // (fits), 15 (no), 12 (fits) and 13 (no), which leaves 12.
            const std::size_t middle = least + (most - least) / 2;
            (fits(middle) ? least : most) = middle;
        }
        most = least;
    }
    name_->setText(Text(ShortenedInMiddle(fullName_, most)));
    // The tooltip keeps the whole name, whatever the tile cuts away.
    name_->setToolTip(Text(fullName_));
}
