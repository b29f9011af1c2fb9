// frmMerge, "Об’єднати зображення": puts imagery into the map picture that is
// active when it opens (the target): another open map picture, the pictures of a
// folder, web map tiles, map sheets, the land-cover picture or charts. The user
// chooses the source and its layer, how pixels combine, contrast, brightness and
// the tile zoom; "Малювати" closes the dialog and calls the source's procedure
// (imagery/mergedialog.h keeps the values and does the dispatch).
#pragma once

#include <QDialog>
#include <QList>
#include <array>
#include <map>
#include <memory>

class PicDoc;
class PictureBox;
class PictureBoxView;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

class frmMerge : public QDialog {
    Q_OBJECT
public:
    explicit frmMerge(QWidget* owner = nullptr);
    ~frmMerge() override;

    // Sources (index 0..11) and the layer options inside the source frames
    // (index = source * 100 + layer).
    std::map<int, QRadioButton*> Source;
    QGroupBox* Frame1 = nullptr;                 // "Джерело"
    std::array<QGroupBox*, 12> Frame3{};         // one per source (none for 7)
    QGroupBox* Frame2 = nullptr;                 // "Операція "
    std::array<QRadioButton*, 4> Mode{};
    QLabel *Label9 = nullptr, *Label13 = nullptr;
    QScrollBar *HScroll1 = nullptr, *HScroll2 = nullptr;   // contrast 0..100, brightness 0..50
    QPushButton* Command3 = nullptr;             // "Скинути"
    QPushButton *Apply = nullptr, *Cancel = nullptr;
    // Zoom bars: 3 Virtual Earth, 4 Google, 5 OpenStreetMap, 6 Yahoo, 7 National Map.
    QScrollBar *HScroll3 = nullptr, *HScroll4 = nullptr, *HScroll5 = nullptr, *HScroll6 = nullptr,
               *HScroll7 = nullptr;
    QLabel *Label14 = nullptr, *Label16 = nullptr, *Label18 = nullptr, *Label19 = nullptr, *Label12 = nullptr;
    // Source 0: the other pictures and the preview.
    QComboBox* Combo1 = nullptr;
    PictureBoxView* Picture1 = nullptr;
    QCheckBox* Check5 = nullptr;                 // white is transparent (source 0)
    // Source 1: folder and pattern.
    QLineEdit *Text2 = nullptr, *Text3 = nullptr;
    QPushButton* Command4 = nullptr;
    QCheckBox* Check4 = nullptr;                 // white is transparent (source 1)
    // Source 2: resolution options "1m" .. "32m".
    QGroupBox* Frame4 = nullptr;
    std::array<QRadioButton*, 6> Option1{};
    // Source 4: the sheet index.
    QCheckBox* Check3 = nullptr;
    // Source 5: the land-cover file, the legend and its corner (1..4).
    QLabel* Label8 = nullptr;
    QCheckBox* Check1 = nullptr;
    QGroupBox* Frame5 = nullptr;
    std::array<QRadioButton*, 5> Option2{};      // 1..4 used
    // Source 6: chart folder, browse, compressed charts.
    QLineEdit* Text6 = nullptr;
    QPushButton* Command2 = nullptr;
    QCheckBox* Check2 = nullptr;

    PicDoc* TargetPicture() const { return target_; }
    const QList<PicDoc*>& OtherPictures() const { return others_; }

    // The handlers tests reach directly.
    void Source_Click(int index);
    void Command2_Click();   // chart folder
    void Command3_Click();   // reset the operation
    void Command4_Click();   // picture folder
    void Apply_Click();      // "Малювати"
    void Cancel_Click();

public slots:
    void done(int result) override;

private:
    void Build();
    void BuildSourceList();
    void BuildPictureFrames();
    void BuildWebFrames();
    void BuildOperation();
    QRadioButton* Layer(int index, const QString& caption, int top);
    void Load();
    void Presets();
    void ShowPreview();
    void ZoomChanged(QScrollBar* bar, QLabel* label, const QString& caption);

    PicDoc* target_ = nullptr;
    QList<PicDoc*> others_;
    bool mapTarget_ = false;   // the settings were read: they are written at unload
    bool unloaded_ = false;
    bool loading_ = true;
    bool building_ = true;   // the controls are being made: their ticks are the design's
    std::unique_ptr<PictureBox> preview_;
};
