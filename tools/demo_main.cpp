// hookhelper-demo: shows the helper at work with a sample application.
//   hookhelper-demo         the whole demo (see demo_driver.h)
//   hookhelper-demo --app   the sample application alone (see demo_application.h)
#include <string_view>

#include "tools/demo_application.h"
#include "tools/demo_driver.h"

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring_view(argv[1]) == L"--app") return runDemoApplication();
    return runDemoDriver();
}
