// Start-up and shut-down of the scene library.
#pragma once

namespace KVX {
namespace Graphics {

class GFXToolkit {
public:
    // Registers the scene's classes, agents and style graphs; may run again after Shutdown.
    static void Initialize();
    // Drops what was built on the way (cached styled data stays with its nodes).
    static void Reset();
    static void Shutdown();
    static bool IsInitialized();
};

// The style graphs "Symbolize" and "ScreenSymbolization".
void InitStyleGraphs();
// The scene's agents of the device passes ("LODAgent", "RealizeBoxAgent").
void InitRetainedVisualEffects();
// The scene's classes in the class factory.
void RegisterSceneClasses();

} // namespace Graphics
} // namespace KVX
