// The values each program builds its shared workspace with.
namespace EditSpaceTest {

// The graphics device: the null device unless a program asks for the default (OpenGL) one.
#ifndef EDITSPACE_VIRTUAL_DEVICE
#define EDITSPACE_VIRTUAL_DEVICE L"Null"
#endif

const char* TestConfigFile()
{
    return EDITSPACE_TEST_CFG;
}

const wchar_t* VirtualDevice()
{
    return EDITSPACE_VIRTUAL_DEVICE;
}

} // namespace EditSpaceTest
