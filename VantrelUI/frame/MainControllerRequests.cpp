#include "VantrelUI/frame/MainController.h"

void MainController::PerformPendingRequests() {}
void MainController::AnswerWaitingRequests() {}

void MainController::RunWithProgress(Job job, void* argument) { job(nullptr, argument); }
ProgressReporter* MainController::GetProgressReporter() { return nullptr; }
bool MainController::AskYesNo(const char*) { return false; }
void MainController::ShowMessage(const char*, int32_t) {}
Path MainController::ChooseFile(Path) { return Path(); }
Path MainController::ChooseFolder(Path) { return Path(); }
