// Questions a form asks its user. Like Forms.h, this header names no Qt type.
#pragma once

#include <string>

#include "platform/Forms.h"

// Asks for the name of a file to write, with Suggested filled in; empty when cancelled. Names
// are bytes, as the file system holds them.
std::string PromptSaveFileName(TForm& Owner, const std::string& Title, const std::string& Suggested,
                               const std::string& Filter);
// Asks for a line of text, with Suggested filled in; empty when cancelled (or left empty).
std::string PromptText(TForm& Owner, const std::string& Title, const std::string& Label, const std::string& Suggested);
// Tells the user why something they asked for was not done, in a small window with an OK
// button, and waits for it to be closed.
void ShowWarning(TForm& Owner, const std::string& Title, const std::string& Text);
