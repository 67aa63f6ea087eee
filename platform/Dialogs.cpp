/*
 * Wraps Qt's modal dialogs, each parented to the form's widget, and converts strings both ways.
 * Each call returns only once its dialog is closed.
 */
#include "platform/Dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

std::string PromptSaveFileName(TForm& Owner, const std::string& Title, const std::string& Suggested,
                               const std::string& Filter) {
  const QString Name =
      QFileDialog::getSaveFileName(Owner.Widget(), QString::fromStdString(Title), QFile::decodeName(Suggested.c_str()),
                                   QString::fromStdString(Filter));
  // Cancelling yields a null name, which encodes to an empty string.
  return QFile::encodeName(Name).toStdString();  // the name's bytes, as the file system holds them
}

std::string PromptText(TForm& Owner, const std::string& Title, const std::string& Label, const std::string& Suggested) {
  bool Ok = false;
  const QString Text =
      QInputDialog::getText(Owner.Widget(), QString::fromStdString(Title), QString::fromStdString(Label),
                            QLineEdit::Normal, QString::fromStdString(Suggested), &Ok);
  // Ok tells acceptance from cancelling, but the caller sees an empty string for both a cancel and
  // an empty entry.
  return Ok ? Text.toStdString() : std::string();
}

void ShowWarning(TForm& Owner, const std::string& Title, const std::string& Text) {
  // Title is read as UTF-8, Text in the locale's encoding.
  QMessageBox::warning(Owner.Widget(), QString::fromStdString(Title), QString::fromLocal8Bit(Text.c_str()));
}
