#pragma once
// The job-file dialogs the wizard shares between its toolbar, its "What to
// Backup" page, its summary page and its close: choosing a job file to open
// or to save to, and saving the job.

#include <QString>

class IProgram;
class QWidget;

// The open-file dialog "Backup Job" (filter "Quorvalen Files (*.qv)"),
// starting at `current` or, when that is empty, in the data folder. Empty
// when the user cancels.
QString AskJobFileToOpen(IProgram& program, QWidget* parent, const QString& current);

// The save-file dialog for the job (default extension "qv"). Empty when the
// user cancels.
QString AskJobFileToSave(IProgram& program, QWidget* parent);

// Saves the job to its path, or to a path the user chooses when it has none;
// the path joins the recent jobs. False when nothing was saved.
bool SaveJob(IProgram& program, QWidget* parent);

// Asks to save unsaved changes of the job before it is replaced or the
// wizard closes. False when the pending action must stop.
bool SaveModifiedJob(IProgram& program, QWidget* parent);
