#include "platform/Dialogs.h"

#include <QFileDialog>

std::string PromptSaveFileName(TForm& Owner, const std::string& Title, const std::string& Suggested,
                               const std::string& Filter) {
  const QString Name = QFileDialog::getSaveFileName(Owner.Widget(), QString::fromStdString(Title),
                                                    QString::fromStdString(Suggested),
                                                    QString::fromStdString(Filter));
  return Name.toStdString();
}
