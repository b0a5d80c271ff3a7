// The two file dialogs of the configuration page: where a configuration is saved and which one
// is loaded.
#pragma once

#include <QString>

#include <memory>

class QFileDialog;
class QWidget;

namespace kestrova::gui {

inline constexpr const char* kConfigFileFilter = "Configuration Files (*.cfg)";
// "*" rather than "*.*": on Linux a name needs no dot.
inline constexpr const char* kAllFilesFilter = "All Files (*)";
inline constexpr const char* kProposedConfigFileName = "motion_controller.cfg";

// Save: asks before replacing a file, adds ".cfg" to a name without an extension.
std::unique_ptr<QFileDialog> MakeConfigSaveDialog(QWidget* parent, const QString& directory);
// Load: only an existing file can be chosen.
std::unique_ptr<QFileDialog> MakeConfigLoadDialog(QWidget* parent, const QString& directory);
// Runs the dialog; the chosen path, or an empty text when cancelled.
QString RunFileDialog(QFileDialog& dialog);

} // namespace kestrova::gui
