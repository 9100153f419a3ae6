#pragma once

#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>

#include "engine/text/Encoding.h"

class QComboBox;
class QLabel;

// The line under the media folder's on step 1: which characters the chosen
// file holds, UTF-8 or one of the Windows code pages, where that came from,
// and a box to pick another. The pick, or one remembered for the file, is
// the choice the scan reads the file in; without one the file's bytes settle
// it. When they leave a doubt, the line names it and the user picks.
class EncodingLine final : public QWidget {
    Q_OBJECT

public:
    explicit EncodingLine(QWidget* parent = nullptr);

    // Follows a new chosen name: the pick is dropped, and once typing has
    // paused the header's encoding and the choice remembered for the file
    // are shown.
    void SetChosenName(const std::string& name);
    // The choice for the scan, the look-up for the name done first if still due.
    std::optional<kwgen::Encoding> Choice();
    // The encoding the box shows.
    kwgen::Encoding Shown() const;

    // Shows what the loaded file's bytes suggest. True when they leave a doubt
    // that no choice settles: the line then says so and waits for a pick; the
    // next scan takes the box's encoding as chosen.
    bool ShowFound(const kwgen::EncodingGuess& found);

    // The few words under the box for a file whose bytes suggest found.
    static QString FoundText(const kwgen::EncodingGuess& found);

    static constexpr int kLookUpDelayMs = 300;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // The box shows another encoding.
    void EncodingChanged(kwgen::Encoding encoding);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays the caption, box and note out in width, if move; returns the height.
    int Place(int width, bool move) const;
    void LookUp();
    void ShowEncoding(kwgen::Encoding encoding);
    void SetNote(const QString& text, bool doubt);

    QLabel* caption_;
    QComboBox* box_;
    QLabel* note_;
    QTimer lookUp_;
    std::string name_;
    std::optional<kwgen::Encoding> choice_;
    // The user picked in the box since the name changed.
    bool picked_ = false;
    bool doubt_ = false;
};
