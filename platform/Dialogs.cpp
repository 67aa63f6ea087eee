#include "platform/Dialogs.h"

#include <QFile>
#include <QFileDialog>

std::string PromptSaveFileName(TForm& Owner, const std::string& Title, const std::string& Suggested,
                               const std::string& Filter) {
  const QString Name = QFileDialog::getSaveFileName(Owner.Widget(), QString::fromStdString(Title),
                                                    QFile::decodeName(Suggested.c_str()),
                                                    QString::fromStdString(Filter));
  return QFile::encodeName(Name).toStdString();  // the name's bytes, as the file system holds them
}
