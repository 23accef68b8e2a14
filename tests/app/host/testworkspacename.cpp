// The name and page colour of one test workspace plug-in, given by its build.
__attribute__((visibility("hidden"))) const char* TestWorkspaceName()
{
    return HOST_TEST_WORKSPACE_NAME;
}

__attribute__((visibility("hidden"))) unsigned TestWorkspaceColor()
{
    return HOST_TEST_WORKSPACE_COLOR;
}
