#pragma once

namespace app {

// Takes the user's locale from the environment for everything but numbers:
// arguments and old files come in the user's character set, while numbers in
// texts (sizes, percents, speeds) and in the files we read and write always
// use a decimal point. Called once, first thing in main, before any thread.
void UseProgramLocale();

}  // namespace app
