#include "Dialogs.h"
#include "ModalDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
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
            return QFileIconProvider::icon(info);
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
    TFileSaveDialog(QWidget* owner, const QString& defaultExt, TOpenOptions options)
        : QFileDialog(owner), FDefaultExt(defaultExt), FOptions(options)
    {
        setOption(QFileDialog::DontConfirmOverwrite);
    }
    QString Chosen() const { return FChosen; }

    void accept() override
    {
        // The name field as typed, every character: Qt's own reading of it
        // takes quoted words for a list of names.
        const auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = nameField ? nameField->text() : QString();
        if (typed.isEmpty())
            return;
        QFileInfo chosen(directory().absoluteFilePath(typed));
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
    QString FDefaultExt;
    TOpenOptions FOptions;
    QString FChosen;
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

bool TSaveDialog::Execute(QWidget* owner)
{
    KeepDialogsOffSettingsFiles();
    TFileSaveDialog dialog(owner, DefaultExt, Options);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog's model may ask it until the model is gone, so it lives
    // for the run.
    static auto* const iconProvider = new TNameOnlyIconProvider;
    dialog.setIconProvider(iconProvider);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = ToNameFilters(Filter);
    dialog.setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[FilterIndex - 1]);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (!RunModalDialog(dialog, owner))
        return false;
    FileName = dialog.Chosen();
    return true;
}
