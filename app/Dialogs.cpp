#include "Dialogs.h"
#include "FontChooser.h"
#include "ModalDialog.h"
#include "QtFonts.h"

#include <QColorDialog>

bool TColorDialog::Execute(QWidget* owner)
{
    KeepDialogsOffSettingsFiles();
    QColorDialog dialog(ToQColor(Color), owner);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QStringLiteral("Color"));
    // Qt's custom colours are one set for all of its colour dialogs; they
    // are loaded from this component's slots at each showing, so that what
    // the user added to them before a cancel does not stay.
    for (int i = 0; i < int(CustomColors.size()); ++i)
        QColorDialog::setCustomColor(i, ToQColor(CustomColors[i]));
    if (!RunModalDialog(dialog, owner))
        return false;
    Color = FromQColor(dialog.currentColor());
    for (int i = 0; i < int(CustomColors.size()); ++i)
        CustomColors[i] = FromQColor(QColorDialog::customColor(i));
    return true;
}

bool TFontDialog::Execute(QWidget* owner)
{
    TFontChooser chooser(Font, owner);
    if (!RunModalDialog(chooser, owner))
        return false;
    Font = TakeFontChoice(Font, chooser.Choice());
    return true;
}
