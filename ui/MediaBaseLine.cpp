#include "ui/MediaBaseLine.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "engine/text/CodePage.h"
#include "ui/MediaBaseLookUp.h"

MediaBaseLine::MediaBaseLine(QWidget* parent)
    : QWidget(parent),
      caption_(new QLabel(QStringLiteral("Media folder as written in the file:"), this)),
      edit_(new QLineEdit(this)),
      source_(new QLabel(this)),
      media_(new MediaBaseLookUp(
          [this](const kwgen::MediaBase& base) {
              if (!edited_) {
                  Show(base);
              }
          },
          MediaBaseLookUp::DefaultJob(), this)) {
    edit_->setObjectName(QStringLiteral("MediaBase"));
    source_->setObjectName(QStringLiteral("MediaBaseSource"));
    caption_->setBuddy(edit_);
    caption_->setWordWrap(true);
    source_->setWordWrap(true);
    // Each on a line of its own, so a larger font or a narrow window leaves
    // the edit the whole width and cuts no words.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(caption_);
    layout->addWidget(edit_);
    layout->addWidget(source_);
    SetSourceText({});

    connect(edit_, &QLineEdit::textEdited, this, [this] {
        edited_ = true;
        lookUp_.stop();
        media_->Stop();
        SetSourceText(SourceText({{}, kwgen::MediaBaseSource::User, {}, {}}));
    });
    // Looking on every keystroke would make typing wait: the look-up waits
    // until the name has stopped changing for a moment.
    lookUp_.setSingleShot(true);
    lookUp_.setInterval(kLookUpDelayMs);
    connect(&lookUp_, &QTimer::timeout, this, &MediaBaseLine::LookUp);
}

MediaBaseLine::~MediaBaseLine() = default;

void MediaBaseLine::SetChosenName(const std::string& name) {
    if (name == name_) {
        return;
    }
    name_ = name;
    edited_ = false;
    media_->Stop();
    if (kwgen::IsWindowsFormName(name)) {
        lookUp_.stop();
        hide();
        return;
    }
    show();
    lookUp_.start();
}

kwgen::MediaBaseOptions MediaBaseLine::Options() const {
    kwgen::MediaBaseOptions options;
    if (edited_) {
        // A character the file's encoding lacks can match no path of the file.
        const QString text = edit_->text();
        options.userBase = codec_.Encode(text).value_or(
            kwgen::FromUtf8(codec_.Encoding(), text.toUtf8().toStdString()));
    }
    options.winePrefixes = kwgen::DefaultWinePrefixes();
    return options;
}

void MediaBaseLine::SetEncoding(kwgen::Encoding encoding) {
    if (encoding == codec_.Encoding()) {
        return;
    }
    codec_.SetEncoding(encoding);
    if (!edited_) {
        edit_->setText(codec_.Decode(shownBase_));
        edit_->setCursorPosition(0);
    }
}

void MediaBaseLine::ShowBase(const kwgen::MediaBase& base) {
    lookUp_.stop();
    media_->Stop();
    if (base.source != kwgen::MediaBaseSource::User) {
        Show(base);
    }
}

bool MediaBaseLine::LookingUp() const {
    return media_->Running();
}

QString MediaBaseLine::SourceText(const kwgen::MediaBase& base) {
    switch (base.source) {
        case kwgen::MediaBaseSource::Header:
            return QStringLiteral("from the file's header");
        case kwgen::MediaBaseSource::MediaPaths:
            return QStringLiteral("from the media paths");
        case kwgen::MediaBaseSource::Wine:
            return QStringLiteral("Wine drive ") + QString::fromLatin1(base.wineDrive);
        case kwgen::MediaBaseSource::User:
            return QStringLiteral("your own text");
        case kwgen::MediaBaseSource::None:
            return QStringLiteral("none found: folder keys are full paths");
        case kwgen::MediaBaseSource::Unreadable:
            return base.problem.empty() ? QString()
                                        : QString::fromLatin1(base.problem) + QLatin1Char('.');
        case kwgen::MediaBaseSource::WindowsName:
            break;
    }
    return {};
}

void MediaBaseLine::LookUp() {
    if (edited_) {
        return;
    }
    // The header is short and read here; the media lines, which may be a
    // whole large file, are looked through on a thread of the look-up's own.
    const kwgen::MediaBaseOptions options = Options();
    if (const auto base = kwgen::PreviewMediaBaseFromHeader(name_, options)) {
        Show(*base);
        return;
    }
    shownBase_.clear();
    edit_->clear();
    SetSourceText(QStringLiteral("looking through the media paths\u2026"));
    media_->Start(name_, options);
}

void MediaBaseLine::Show(const kwgen::MediaBase& base) {
    shownBase_ = base.base;
    edit_->setText(codec_.Decode(shownBase_));
    edit_->setCursorPosition(0);
    SetSourceText(SourceText(base));
}

void MediaBaseLine::SetSourceText(const QString& text) {
    source_->setText(text);
    // Hidden when empty, so nothing stands under the edit.
    source_->setVisible(!text.isEmpty());
}
