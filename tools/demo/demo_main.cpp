// hookhelper-demo: shows the helper at work with a sample application.
//   hookhelper-demo                        the whole demo (see demo_driver.h)
//   hookhelper-demo --stay [QUERY COMMAND]  the same, but the application and its helper
//                                          keep running for queries by hand until Enter
//   hookhelper-demo --app [--stay]         the sample application alone (see demo_application.h)
#include <string_view>

#include "demo/demo_application.h"
#include "demo/demo_driver.h"

int wmain(int argc, wchar_t** argv) {
    const std::wstring_view first = argc >= 2 ? argv[1] : L"";
    if (first == L"--app") return hookhelper::runDemoApplication(argc == 3 && std::wstring_view(argv[2]) == L"--stay");
    hookhelper::DemoOptions options;
    options.stay = first == L"--stay";
    if (options.stay && argc >= 3) options.queryCommand = argv[2];
    return hookhelper::runDemoDriver(options);
}
