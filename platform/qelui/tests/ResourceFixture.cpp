// A library whose only content is its embedded layouts and this anchor, an
// address inside it.
extern "C" __attribute__((visibility("default"))) const void* QeluiTestResourcesAnchor()
{
    return reinterpret_cast<const void*>(&QeluiTestResourcesAnchor);
}
