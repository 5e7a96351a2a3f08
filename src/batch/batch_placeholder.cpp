// The driver layer's modules live beside this file.
namespace {
[[maybe_unused]] constexpr int driver_layer = 0;
}
