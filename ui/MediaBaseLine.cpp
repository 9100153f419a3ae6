#include "ui/MediaBaseLine.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "ui/Cp1252Codec.h"

MediaBaseLine::MediaBaseLine(QWidget* parent)
    : QWidget(parent),
      caption_(new QLabel(QStringLiteral("Media folder as written in the file:"), this)),
      edit_(new QLineEdit(this)),
      source_(new QLabel(this)) {
    edit_->setObjectName(QStringLiteral("MediaBase"));
    source_->setObjectName(QStringLiteral("MediaBaseSource"));
    caption_->setBuddy(edit_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption_);
    layout->addWidget(edit_, 1);
    layout->addWidget(source_);
    SetSourceText({});

    connect(edit_, &QLineEdit::textEdited, this, [this] {
        edited_ = true;
        lookUp_.stop();
        SetSourceText(SourceText({{}, kwgen::MediaBaseSource::User, {}}));
    });
    // Reading a large file on every keystroke would stall typing: the look-up
    // waits until the name has stopped changing for a moment.
    lookUp_.setSingleShot(true);
    lookUp_.setInterval(kLookUpDelayMs);
    connect(&lookUp_, &QTimer::timeout, this, &MediaBaseLine::LookUp);
}

void MediaBaseLine::SetChosenName(const std::string& name) {
    if (name == name_) {
        return;
    }
    name_ = name;
    edited_ = false;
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
        options.userBase = Cp1252Codec::Encode(edit_->text());
    }
    options.winePrefixes = kwgen::DefaultWinePrefixes();
    return options;
}

void MediaBaseLine::ShowBase(const kwgen::MediaBase& base) {
    lookUp_.stop();
    if (base.source != kwgen::MediaBaseSource::User) {
        Show(base, true);
    }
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
        case kwgen::MediaBaseSource::WindowsName:
            break;
    }
    return {};
}

void MediaBaseLine::LookUp() {
    if (edited_) {
        return;
    }
    kwgen::MediaBaseOptions options = Options();
    Show(kwgen::PreviewMediaBase(name_, options),
         QFileInfo(QFile::decodeName(QByteArray::fromStdString(name_))).isFile());
}

void MediaBaseLine::Show(const kwgen::MediaBase& base, bool fileFound) {
    edit_->setText(Cp1252Codec::Decode(base.base));
    edit_->setCursorPosition(0);
    // Before there is a file to read, there is nothing to report as not found.
    const bool nothingYet = !fileFound && base.source == kwgen::MediaBaseSource::None;
    SetSourceText(nothingYet ? QString() : SourceText(base));
}

void MediaBaseLine::SetSourceText(const QString& text) {
    source_->setText(text);
    // Hidden when empty, so the edit ends where the file chooser ends.
    source_->setVisible(!text.isEmpty());
}
