// The main of the in-process window tests: GoogleTest with our application object around it,
// as the program has one (none to list the tests).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "platform/Forms.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // Qt's offscreen platform unless another is asked for: CTest's discovered tests take one
  // variable of the environment each (a list would be cut at its first entry), the density's.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  TApplication App(argc, argv);
  Application->Initialize();
  return RUN_ALL_TESTS();
}
