/*
 * Builds the save and load dialogs of configuration files with the same two filters, the
 * configuration filter selected and "cfg" as default suffix, and runs a dialog to the one path
 * chosen.
 */
#include "config/ConfigFileDialogs.h"

#include <QFileDialog>

namespace kestrova::gui {
namespace {

std::unique_ptr<QFileDialog> MakeDialog(QWidget* parent, const QString& title,
                                        const QString& directory) {
    auto dialog = std::make_unique<QFileDialog>(parent, title, directory);
    dialog->setNameFilters(
        {QString::fromUtf8(kConfigFileFilter), QString::fromUtf8(kAllFilesFilter)});
    dialog->selectNameFilter(QString::fromUtf8(kConfigFileFilter));
    // A typed name without an extension gets ".cfg", e.g. "axis" becomes "axis.cfg".
    dialog->setDefaultSuffix(QStringLiteral("cfg"));
    return dialog;
}

} // namespace

std::unique_ptr<QFileDialog> MakeConfigSaveDialog(QWidget* parent, const QString& directory) {
    auto dialog = MakeDialog(parent, QObject::tr("Save Configuration"), directory);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(QString::fromUtf8(kProposedConfigFileName));
    return dialog;
}

std::unique_ptr<QFileDialog> MakeConfigLoadDialog(QWidget* parent, const QString& directory) {
    auto dialog = MakeDialog(parent, QObject::tr("Load Configuration"), directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return dialog;
}

QString RunFileDialog(QFileDialog& dialog) {
    // Cancel and an accepted dialog without a selection both give an empty QString, which callers
    // can test with isEmpty.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

} // namespace kestrova::gui
