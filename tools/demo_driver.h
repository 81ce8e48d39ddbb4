#pragma once
// The demo driver (hookhelper-demo.exe without arguments): starts the sample
// application, relays what it prints, lets it end, then waits for the helper
// that the application started and shows how the helper ended and what the
// stand-in hook library recorded.

// Runs the whole demo; the exit code is 0 when the helper hooked, served,
// unhooked and exited with 0.
int runDemoDriver();
