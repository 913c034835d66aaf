#pragma once

// Creates the application object and its delegate from the delegate's class
// name, launches the app and runs the main loop on the calling thread until
// the app terminates; answers the process's exit status. The simulated
// operating system (platform/System) provides it, as the device's does.
int UIApplicationMain(int argc, char* argv[], const char* principalClassName, const char* delegateClassName);
