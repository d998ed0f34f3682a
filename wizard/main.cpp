// The wizard program: the framework runs the application object's start-up
// in the view chosen by the environment.
#include "platform/ui/run.h"
#include "wizard/app/HestoraApp.h"

int main(int argc, char** argv) { return hestora::ui::RunApplication(hestora::wizard::theApp, argc, argv); }
