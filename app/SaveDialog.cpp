#include "Dialogs.h"
#include "ModalDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>

namespace {
// Types and icons of the listed files told from their names alone. Qt's
// own provider guesses a type from a file's contents when its name does
// not tell, so listing a folder opened its files, and opening a FIFO, a
// device or a file under /proc can block for good.
class TNameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QFileIconProvider::icon(info.isRoot() ? Drive : Folder);
        return QIcon::fromTheme(TypeByName(info).iconName(), QFileIconProvider::icon(File));
    }
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QFileIconProvider::type(info);
        const QMimeType mime = TypeByName(info);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeType TypeByName(const QFileInfo& info) const
    {
        return FTypes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
    QMimeDatabase FTypes;
};

// Qt's save dialog, with the checks done here so that they are the same on
// every Qt version: the name taken as typed, the default extension added to a name typed without
// one, a name whose folder does not exist refused, the question before an
// existing file is replaced.
class TFileSaveDialog : public QFileDialog {
public:
    explicit TFileSaveDialog(QWidget* owner) : QFileDialog(owner) { setOption(QFileDialog::DontConfirmOverwrite); }
    // The settings of one showing.
    void Prime(const QString& defaultExt, TOpenOptions options)
    {
        FDefaultExt = defaultExt;
        FOptions = options;
        FChosen.clear();
    }
    QString Chosen() const { return FChosen; }

    void accept() override
    {
        // The name field as typed, every character: Qt's own reading of it
        // takes quoted words for a list of names. Only a leading "~/" and
        // the wildcards have a meaning of their own, as in the desktop's
        // file dialogs.
        auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QString typed = nameField ? nameField->text() : QString();
        if (typed.isEmpty())
            return;
        if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
            typed = QDir::homePath() + typed.mid(1);
        QFileInfo chosen(directory().absoluteFilePath(typed));
        if (IsPattern(chosen.fileName())) {
            // The list shows the files that match, in the folder named before
            // the pattern; the field keeps the pattern.
            if (!chosen.dir().exists()) {
                QMessageBox::warning(this, windowTitle(),
                                     tr("%1\nPath does not exist.\nCheck the path and try again.")
                                         .arg(QDir::toNativeSeparators(chosen.path())));
                return;
            }
            setDirectory(chosen.path());
            if (auto* listing = findChild<QFileSystemModel*>())
                listing->setNameFilters(chosen.fileName().split(QLatin1Char(';'), Qt::SkipEmptyParts));
            if (nameField) {
                nameField->setText(chosen.fileName());
                nameField->selectAll();
            }
            return;
        }
        if (chosen.isDir()) {
            setDirectory(chosen.absoluteFilePath());
            return;
        }
        if (!FDefaultExt.isEmpty() && !chosen.fileName().contains(QLatin1Char('.')))
            chosen.setFile(chosen.filePath() + QLatin1Char('.') + FDefaultExt);
        if ((FOptions & ofPathMustExist) && !chosen.dir().exists()) {
            QMessageBox::warning(this, windowTitle(),
                                 tr("%1\nPath does not exist.\nCheck the path and try again.")
                                     .arg(QDir::toNativeSeparators(chosen.filePath())));
            return;
        }
        if ((FOptions & ofOverwritePrompt) && chosen.exists() &&
            QMessageBox::warning(this, windowTitle(),
                                 tr("%1 already exists.\nDo you want to replace it?").arg(chosen.fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        FChosen = chosen.absoluteFilePath();
        QDialog::accept();
    }

private:
    // "*" and "?" make a name a pattern; ";" separates patterns.
    static bool IsPattern(const QString& name)
    {
        return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
    }

    QString FDefaultExt;
    TOpenOptions FOptions = 0;
    QString FChosen;
};

// The listing as the file system model gives it, but for the header's
// decoration: the model makes a new image for it at every paint of the
// header, and each one stays in the toolkit's pixmap cache.
class TPlainHeaderModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role == Qt::DecorationRole)
            return {};
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// "description|pattern|description|pattern..." as Qt's filter texts. The
// pattern goes into the parentheses Qt reads and is hidden from view, so
// the list shows the descriptions as they stand.
QStringList ToNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
    return out;
}
} // namespace

TSaveDialog::TSaveDialog() = default;
TSaveDialog::~TSaveDialog() = default;

bool TSaveDialog::Execute(QWidget* owner)
{
    KeepDialogsOffSettingsFiles();
    auto* dialog = static_cast<TFileSaveDialog*>(FDialog.get());
    if (!dialog || dialog->parentWidget() != owner) {
        FDialog.reset();
        FDialog = std::make_unique<TFileSaveDialog>(owner);
        dialog = static_cast<TFileSaveDialog*>(FDialog.get());
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        // The dialog's model may ask it until the model is gone, so it
        // lives for the run.
        static auto* const iconProvider = new TNameOnlyIconProvider;
        dialog->setIconProvider(iconProvider);
        dialog->setProxyModel(new TPlainHeaderModel(dialog));
        dialog->setOption(QFileDialog::HideNameFilterDetails);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
    }
    dialog->Prime(DefaultExt, Options);
    const QStringList filters = ToNameFilters(Filter);
    dialog->setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog->selectNameFilter(filters[FilterIndex - 1]);
    // An empty name is no selection for Qt, which would leave what was
    // typed in a cancelled showing.
    if (FileName.isEmpty()) {
        if (auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            nameField->clear();
    } else {
        dialog->selectFile(FileName);
    }
    if (!RunModalDialog(*dialog, owner))
        return false;
    FileName = dialog->Chosen();
    return true;
}
