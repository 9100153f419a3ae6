/*
 * Runs a small state machine around a combo box, with a note saying where the shown encoding came
 * from. A name change clears the state and starts a timer; LookUp then fills the box from the
 * remembered choice, the header or the default. Choice() is asked before a scan and ShowFound()
 * told its result afterwards; choice_, picked_ and doubt_ carry the state between them. SetNote
 * and Place go together, since the note's text, weight and doubt decide the line's height.
 */
#include "ui/EncodingLine.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <algorithm>
#include <array>

#include "engine/job/MediaBase.h"
#include "ui/EngineBytes.h"
#include "ui/KeywordMemoryStore.h"

namespace {

// The entry's encoding value is stored as item data and used to find it again, so the order of the
// entries can change freely.
struct Choosable {
    kwgen::Encoding encoding;
    const char* text;
};

// UTF-8 first, as most files written today hold; then the code pages by number.
constexpr std::array<Choosable, 10> kChoosable{{
    {kwgen::Encoding::Utf8, "UTF-8"},
    {kwgen::Encoding::Cp1250, "Windows-1250 (Central European)"},
    {kwgen::Encoding::Cp1251, "Windows-1251 (Cyrillic)"},
    {kwgen::Encoding::Cp1252, "Windows-1252 (Western European)"},
    {kwgen::Encoding::Cp1253, "Windows-1253 (Greek)"},
    {kwgen::Encoding::Cp1254, "Windows-1254 (Turkish)"},
    {kwgen::Encoding::Cp1255, "Windows-1255 (Hebrew)"},
    {kwgen::Encoding::Cp1256, "Windows-1256 (Arabic)"},
    {kwgen::Encoding::Cp1257, "Windows-1257 (Baltic)"},
    {kwgen::Encoding::Cp1258, "Windows-1258 (Vietnamese)"},
}};

// Shown for a pick, for a remembered choice and for a doubt the user settles by pressing Next
// again.
const QString kChosenText = QStringLiteral("your choice for this file");

// Between the caption, the box and the note.
constexpr int kSpacing = 6;
// A note beside the box gets at least this many average characters a line.
constexpr int kNoteColumns = 30;

}  // namespace

EncodingLine::EncodingLine(QWidget* parent)
    : QWidget(parent),
      caption_(new QLabel(QStringLiteral("&Characters in the file:"), this)),
      box_(new QComboBox(this)),
      note_(new QLabel(this)) {
    box_->setObjectName(QStringLiteral("Encoding"));
    note_->setObjectName(QStringLiteral("EncodingSource"));
    caption_->setBuddy(box_);
    note_->setWordWrap(true);
    for (const Choosable& c : kChoosable) {
        box_->addItem(QString::fromUtf8(c.text), static_cast<unsigned>(c.encoding));
    }
    box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Done before the connections below, so setting up the box emits no EncodingChanged.
    ShowEncoding(kwgen::kDefaultEncoding);
    SetNote({}, false);

    connect(box_, &QComboBox::currentIndexChanged, this, [this] { emit EncodingChanged(Shown()); });
    // Only the user's own pick is a choice; the line's own changes are not.
    connect(box_, &QComboBox::activated, this, [this] {
        // activated also fires when the user picks the entry already shown, so confirming the
        // current encoding counts as a choice too.
        lookUp_.stop();
        picked_ = true;
        choice_ = Shown();
        SetNote(kChosenText, false);
    });
    lookUp_.setSingleShot(true);
    lookUp_.setInterval(kLookUpDelayMs);
    connect(&lookUp_, &QTimer::timeout, this, &EncodingLine::LookUp);
}

void EncodingLine::SetChosenName(const std::string& name) {
    // The same name again keeps the pick, the note and any doubt.
    if (name == name_) {
        return;
    }
    name_ = name;
    choice_.reset();
    picked_ = false;
    SetNote({}, false);
    // Starting a running timer begins its delay anew, so the files are read only once the name has
    // stayed the same for kLookUpDelayMs.
    lookUp_.start();
}

std::optional<kwgen::Encoding> EncodingLine::Choice() {
    // Next may come before the delay is over; without this the choice remembered for the new name
    // would be missed.
    if (lookUp_.isActive()) {
        lookUp_.stop();
        LookUp();
    }
    // Next again after a doubt: the box's encoding is the pick.
    if (doubt_ && !choice_) {
        choice_ = Shown();
        SetNote(kChosenText, false);
    }
    return choice_;
}

kwgen::Encoding EncodingLine::Shown() const {
    return static_cast<kwgen::Encoding>(box_->currentData().toUInt());
}

bool EncodingLine::ShowFound(const kwgen::EncodingGuess& found) {
    // A choice outranks what the bytes suggest: box and note stay, and false lets the caller go
    // on.
    if (choice_) {
        return false;
    }
    // Only the display changes here; choice_ stays empty, so Choice() still returns nothing unless
    // a doubt is confirmed.
    ShowEncoding(found.encoding);
    SetNote(FoundText(found), found.doubt != kwgen::EncodingDoubt::None);
    if (doubt_) {
        box_->setFocus(Qt::OtherFocusReason);
    }
    return doubt_;
}

QString EncodingLine::FoundText(const kwgen::EncodingGuess& found) {
    switch (found.doubt) {
        case kwgen::EncodingDoubt::DeclaredUtf8NotValid:
            return QStringLiteral(
                "The file's header says UTF-8, but the file holds bytes that are not UTF-8. "
                "Pick the characters it holds and press Next again.");
        case kwgen::EncodingDoubt::UndeclaredUtf8:
            return QStringLiteral(
                "The file's header names no characters, but its text reads as UTF-8. "
                "Pick the characters it holds and press Next again.");
        case kwgen::EncodingDoubt::None:
            break;
    }
    return found.encoding == kwgen::Encoding::Utf8 ? QStringLiteral("as the file's header says")
                                                   : QStringLiteral("the header names no UTF-8");
}

bool EncodingLine::hasHeightForWidth() const {
    return true;
}

int EncodingLine::heightForWidth(int width) const {
    // Measures with the same arithmetic that resizeEvent places by, so the height promised and the
    // height used agree.
    return Place(width, false);
}

QSize EncodingLine::sizeHint() const {
    // The note is left out of the width: with a caption of 150 and a box of 220 this gives 376,
    // while Place starts a note at 382. No note fits beside the box then, so only a doubt adds
    // height.
    const int width = caption_->sizeHint().width() + kSpacing + box_->sizeHint().width();
    return {width, heightForWidth(width)};
}

void EncodingLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Place(width(), true);
}

int EncodingLine::Place(int width, bool move) const {
    const QSize caption = caption_->sizeHint();
    const QSize box = box_->sizeHint();
    const int row = std::max(caption.height(), box.height());
    if (move) {
        caption_->setGeometry(0, (row - caption.height()) / 2, caption.width(), caption.height());
        box_->setGeometry(caption.width() + kSpacing, (row - box.height()) / 2, box.width(),
                          box.height());
    }
    // Beside the box where it has room, so the page keeps its lines; else a
    // doubt goes under it, and any other note only into the box's tooltip.
    const int left = caption.width() + kSpacing + box.width() + kSpacing;
    const int rest = width - left;
    const int columns = QFontMetrics(note_->font()).averageCharWidth() * kNoteColumns;
    // A short note needs just its own width, a long one kNoteColumns characters. At 7 pixels a
    // character that is 210: a note 150 wide fits in a rest of 160, one 400 wide needs 210 and
    // wraps.
    const bool beside = rest >= std::min(note_->sizeHint().width(), columns);
    const bool shown = !note_->text().isEmpty() && (beside || doubt_);
    if (move) {
        note_->setVisible(shown);
    }
    if (!shown) {
        return row;
    }
    if (beside) {
        const int height = note_->heightForWidth(rest);
        if (move) {
            // A note taller than the row starts at the top instead of above it, and its height
            // becomes the line's.
            note_->setGeometry(left, std::max(0, (row - height) / 2), rest, height);
        }
        return std::max(row, height);
    }
    const int height = note_->heightForWidth(width);
    if (move) {
        note_->setGeometry(0, row + 2, width, height);
    }
    // A row of 24 with a wrapped note of 32 gives 24 + 2 + 32 = 58.
    return row + 2 + height;
}

void EncodingLine::LookUp() {
    // The header is short, and the memory small beside the file: both are read here.
    const std::optional<kwgen::Encoding> declared = kwgen::PreviewEncoding(name_);
    const std::optional<kwgen::Encoding> remembered =
        name_.empty() ? std::nullopt : KeywordMemoryStore(FromEngineBytes(name_)).ReadChoice();
    if (picked_) {
        return;
    }
    // Only a remembered encoding becomes the choice. A declared one is merely shown, so the scan
    // still settles it from the bytes.
    choice_ = remembered;
    if (remembered) {
        ShowEncoding(*remembered);
        SetNote(kChosenText, false);
    } else if (declared) {
        ShowEncoding(*declared);
        SetNote(FoundText({*declared, kwgen::EncodingDoubt::None}), false);
    } else {
        ShowEncoding(kwgen::kDefaultEncoding);
        SetNote({}, false);
    }
}

void EncodingLine::ShowEncoding(kwgen::Encoding encoding) {
    // The encoding needs an entry in kChoosable: findData gives -1 for others, which leaves the
    // box with nothing selected.
    box_->setCurrentIndex(box_->findData(static_cast<unsigned>(encoding)));
}

void EncodingLine::SetNote(const QString& text, bool doubt) {
    // Set before Place, which reads it to decide whether a note without room beside the box goes
    // under it.
    doubt_ = doubt;
    note_->setText(text);
    QFont font = note_->font();
    font.setBold(doubt);
    // Bold text is wider, so the font must be set before Place measures the note.
    note_->setFont(font);
    box_->setToolTip(text);
    updateGeometry();
    // A new note need not change the line's size, and then no resizeEvent would come to place it.
    Place(width(), true);
}
