#include "FontChooser.h"
#include "QtFonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <vector>

namespace {
QString ToQString(std::u16string_view s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

std::u16string ToU16(const QString& s) { return {reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())}; }

// A script entry: its name, the character-set number it stands for, and
// the writing system a face must cover to offer it.
struct TScriptEntry {
    const char* Name;
    int Charset;
    QFontDatabase::WritingSystem System;
};

// The Latin faces also offer the regional Latin character sets.
const TScriptEntry ScriptEntries[] = {
    {"Western", 0, QFontDatabase::Latin},
    {"Central European", 238, QFontDatabase::Latin},
    {"Turkish", 162, QFontDatabase::Latin},
    {"Baltic", 186, QFontDatabase::Latin},
    {"Vietnamese", 163, QFontDatabase::Vietnamese},
    {"Greek", 161, QFontDatabase::Greek},
    {"Cyrillic", 204, QFontDatabase::Cyrillic},
    {"Hebrew", 177, QFontDatabase::Hebrew},
    {"Arabic", 178, QFontDatabase::Arabic},
    {"Thai", 222, QFontDatabase::Thai},
    {"Japanese", 128, QFontDatabase::Japanese},
    {"Hangul", 129, QFontDatabase::Korean},
    {"Chinese Simplified", 134, QFontDatabase::SimplifiedChinese},
    {"Chinese Traditional", 136, QFontDatabase::TraditionalChinese},
    {"Symbol", 2, QFontDatabase::Symbol},
};

const struct {
    const char* Name;
    TColor Color;
} NamedColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

const struct {
    const char* Name;
    int Weight;
} Weights[] = {
    {"Thin", 100},     {"Extra light", 200}, {"Light", 300},      {"Regular", 400}, {"Medium", 500},
    {"Semibold", 600}, {"Bold", 700},        {"Extra bold", 800}, {"Black", 900},
};

const int SampleSizes[] = {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 28, 32, 36, 48, 64, 72, 96};

// The name of a character set that is not among a face's entries.
QString ScriptName(int charset)
{
    for (const TScriptEntry& e : ScriptEntries)
        if (e.Charset == charset)
            return QString::fromLatin1(e.Name);
    return charset == DEFAULT_CHARSET ? QStringLiteral("Default") : QStringLiteral("Character set %1").arg(charset);
}

// The entry of the list nearest to a face name that names none of them:
// the one that begins with the longest part of it, letter case aside; among
// those, the one fewest single-letter edits away; the first of a tie.
QString NearestFace(const QStringList& faces, const QString& typed)
{
    const QString t = typed.toCaseFolded();
    const auto commonStart = [&t](const QString& f) {
        qsizetype n = 0;
        while (n < t.size() && n < f.size() && t[n] == f[n])
            ++n;
        return n;
    };
    const auto edits = [&t](const QString& f) {
        std::vector<qsizetype> row(size_t(f.size()) + 1);
        for (size_t j = 0; j < row.size(); ++j)
            row[j] = qsizetype(j);
        for (qsizetype i = 1; i <= t.size(); ++i) {
            qsizetype diagonal = row[0];
            row[0] = i;
            for (qsizetype j = 1; j <= f.size(); ++j) {
                const qsizetype above = row[size_t(j)];
                row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (t[i - 1] != f[j - 1])});
                diagonal = above;
            }
        }
        return row.back();
    };
    QString best;
    qsizetype bestStart = -1, bestEdits = 0;
    for (const QString& face : faces) {
        const QString f = face.toCaseFolded();
        const qsizetype start = commonStart(f);
        if (start < bestStart)
            continue;
        const qsizetype e = edits(f);
        if (start > bestStart || e < bestEdits) {
            best = face;
            bestStart = start;
            bestEdits = e;
        }
    }
    return best;
}

QIcon Swatch(TColor c)
{
    QPixmap p(16, 12);
    p.fill(ToQColor(c));
    return QIcon(p);
}
} // namespace

TFont TakeFontChoice(const TFont& kept, const TFontChoice& chosen)
{
    TFont f = kept;
    const bool faceChanged = QString::compare(ToQString(kept.Name), ToQString(chosen.Name), Qt::CaseInsensitive) != 0;
    f.Name = chosen.Name;
    f.Height = chosen.Height;
    f.Style = (chosen.Weight > 400 ? fsBold : 0) | (chosen.Italic ? fsItalic : 0) |
              (chosen.Underline ? fsUnderline : 0) | (chosen.StrikeOut ? fsStrikeOut : 0);
    if (chosen.ScriptPicked || faceChanged)
        f.Charset = chosen.Charset;
    if (chosen.ColorPicked)
        f.Color = chosen.Color;
    return f;
}

TFontChooser::TFontChooser(const TFont& kept, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Font"));

    FaceBox = new QComboBox(this);
    FaceBox->setEditable(true);
    FaceBox->setInsertPolicy(QComboBox::NoInsert);
    for (const QString& family : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(family))
            FaceBox->addItem(family);
    FaceBox->setMinimumContentsLength(24);

    WeightBox = new QComboBox(this);
    for (const auto& w : Weights)
        WeightBox->addItem(QString::fromLatin1(w.Name), w.Weight);
    ItalicBox = new QCheckBox(QStringLiteral("&Italic"), this);

    SizeBox = new QComboBox(this);
    SizeBox->setEditable(true);
    SizeBox->setInsertPolicy(QComboBox::NoInsert);
    for (int s : SampleSizes)
        SizeBox->addItem(QString::number(s));
    // A size is taken as typed: completed from the list, "7" became 72.
    SizeBox->setCompleter(nullptr);
    // No size limits: every pixel height an int can hold.
    SizeBox->setValidator(new QIntValidator(1, std::numeric_limits<int>::max(), SizeBox));

    UnderlineBox = new QCheckBox(QStringLiteral("&Underline"), this);
    StrikeOutBox = new QCheckBox(QStringLiteral("Stri&keout"), this);
    ColorBox = new QComboBox(this);
    for (const auto& c : NamedColors)
        ColorBox->addItem(Swatch(c.Color), QString::fromLatin1(c.Name), c.Color);

    Sample = new QLabel(QStringLiteral("AaBbYyZz"), this);
    Sample->setFixedSize(260, 64); // a large font is clipped, the dialog keeps its size
    Sample->setAlignment(Qt::AlignCenter);
    Sample->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Sample->setAutoFillBackground(true);

    ScriptBox = new QComboBox(this);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Font:"), FaceBox);
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(WeightBox);
    styleRow->addWidget(ItalicBox);
    auto* weightLabel = new QLabel(QStringLiteral("&Weight:"), this);
    weightLabel->setBuddy(WeightBox);
    form->addRow(weightLabel, styleRow);
    form->addRow(QStringLiteral("&Size (pixels):"), SizeBox);
    auto* effects = new QHBoxLayout;
    effects->addWidget(UnderlineBox);
    effects->addWidget(StrikeOutBox);
    form->addRow(QStringLiteral("Effects:"), effects);
    form->addRow(QStringLiteral("&Color:"), ColorBox);
    form->addRow(QStringLiteral("Sample:"), Sample);
    form->addRow(QStringLiteral("Sc&ript:"), ScriptBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Prime from the kept font. A face that is not installed keeps its name.
    const QString face = ToQString(kept.Name);
    const int faceIndex = FaceBox->findText(face, Qt::MatchFixedString);
    if (faceIndex >= 0)
        FaceBox->setCurrentIndex(faceIndex);
    FaceBox->setEditText(face);
    WeightBox->setCurrentIndex(WeightBox->findData(kept.Style & fsBold ? 700 : 400));
    ItalicBox->setChecked(kept.Style & fsItalic);
    UnderlineBox->setChecked(kept.Style & fsUnderline);
    StrikeOutBox->setChecked(kept.Style & fsStrikeOut);
    // The pixel height of the characters, also for a kept cell height.
    SizeBox->setEditText(QString::number(ToQFont(kept).pixelSize()));

    int colorIndex = ColorBox->findData(kept.Color);
    if (colorIndex < 0) {
        // A value outside the list is offered as an entry of its own.
        const QString name = kept.Color == clWindowText  ? QStringLiteral("Window text")
                             : IsSystemColor(kept.Color) ? QStringLiteral("System color")
                                                         : QStringLiteral("Custom");
        ColorBox->insertItem(0, Swatch(kept.Color), name, kept.Color);
        colorIndex = 0;
    }
    ColorBox->setCurrentIndex(colorIndex);

    FKeptName = face;
    FKeptCharset = kept.Charset;
    FillScripts();

    // Only a selection by the user counts as picked: activated is not sent
    // for the changes made here.
    connect(ScriptBox, &QComboBox::activated, this, [this] {
        FScriptPicked = true;
        FPickedCharset = ScriptBox->currentData().toInt();
    });
    connect(ColorBox, &QComboBox::activated, this, [this] { FColorPicked = true; });
    connect(FaceBox, &QComboBox::currentTextChanged, this, [this] {
        FillScripts();
        Update();
    });
    connect(WeightBox, &QComboBox::currentIndexChanged, this, &TFontChooser::Update);
    connect(SizeBox, &QComboBox::currentTextChanged, this, &TFontChooser::Update);
    connect(ColorBox, &QComboBox::currentIndexChanged, this, &TFontChooser::Update);
    for (QCheckBox* box : {ItalicBox, UnderlineBox, StrikeOutBox})
        connect(box, &QCheckBox::toggled, this, &TFontChooser::Update);
    connect(Buttons, &QDialogButtonBox::accepted, this, &TFontChooser::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Update();
}

void TFontChooser::accept()
{
    // A face typed that is neither in the list nor the kept one is not
    // taken: the nearest entry of the list is offered in its place.
    const QString face = FaceBox->currentText();
    if (FaceBox->findText(face, Qt::MatchFixedString) < 0 &&
        QString::compare(face, FKeptName, Qt::CaseInsensitive) != 0) {
        QStringList faces;
        for (int i = 0; i < FaceBox->count(); ++i)
            faces << FaceBox->itemText(i);
        const QString nearest = NearestFace(faces, face);
        if (!nearest.isEmpty()) {
            FaceBox->setCurrentIndex(FaceBox->findText(nearest, Qt::MatchFixedString | Qt::MatchCaseSensitive));
            FaceBox->setEditText(nearest);
            // The caret at its end, nothing selected: a selection would be
            // taken for a completion, which the next Enter only accepts.
            FaceBox->setFocus(Qt::OtherFocusReason);
            FaceBox->lineEdit()->end(false);
            return;
        }
    }
    QDialog::accept();
}

void TFontChooser::FillScripts()
{
    // The scripts of the face now chosen, showing the one OK will keep: the
    // one picked during this showing; else, while the face is the kept one
    // (letter case aside), the kept font's; else the one selected before.
    // When the face lacks it, the first entry is selected, except for the
    // kept one, which is offered as an entry of its own.
    const QVariant current = ScriptBox->currentData();
    const bool keptFace = QString::compare(FaceBox->currentText(), FKeptName, Qt::CaseInsensitive) == 0;
    const bool showKept = !FScriptPicked && keptFace;
    const int wanted = FScriptPicked       ? FPickedCharset
                       : showKept          ? FKeptCharset
                       : current.isValid() ? current.toInt()
                                           : -1;
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(FaceBox->currentText());
    ScriptBox->clear();
    for (const TScriptEntry& e : ScriptEntries)
        if (systems.contains(e.System))
            ScriptBox->addItem(QString::fromLatin1(e.Name), e.Charset);
    if (ScriptBox->count() == 0)
        ScriptBox->addItem(QString::fromLatin1(ScriptEntries[0].Name), ScriptEntries[0].Charset);
    int index = ScriptBox->findData(wanted);
    if (index < 0 && showKept) {
        ScriptBox->insertItem(0, ScriptName(FKeptCharset), FKeptCharset);
        index = 0;
    }
    ScriptBox->setCurrentIndex(index >= 0 ? index : 0);
}

TFontChoice TFontChooser::Choice() const
{
    TFontChoice c;
    c.Name = ToU16(FaceBox->currentText());
    c.Height = -SizeBox->currentText().toInt();
    c.Weight = WeightBox->currentData().toInt();
    c.Italic = ItalicBox->isChecked();
    c.Underline = UnderlineBox->isChecked();
    c.StrikeOut = StrikeOutBox->isChecked();
    c.Charset = static_cast<std::uint8_t>(ScriptBox->currentData().toInt());
    c.ScriptPicked = FScriptPicked;
    c.Color = ColorBox->currentData().toUInt();
    c.ColorPicked = FColorPicked;
    return c;
}

void TFontChooser::Update()
{
    // OK needs a face and a valid size.
    const bool valid = !FaceBox->currentText().isEmpty() && SizeBox->lineEdit()->hasAcceptableInput();
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(valid);
    if (!valid)
        return;
    const TFontChoice c = Choice();
    TFont f = TakeFontChoice(TFont{}, c);
    QFont q = ToQFont(f);
    q.setWeight(QFont::Weight(c.Weight));
    Sample->setFont(q);
    QPalette p = Sample->palette();
    p.setColor(QPalette::WindowText, ToQColor(c.Color));
    p.setColor(QPalette::Window, Qt::white);
    Sample->setPalette(p);
}
