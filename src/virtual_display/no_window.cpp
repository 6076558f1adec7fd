// The window's back-end where the virtual display is built without SDL2: it
// never opens, so nothing else is ever asked of it.
#include "virtual_display/window.h"

namespace vd {
namespace {

class NoWindow final : public WindowBackend {
  public:
    bool Open(const std::string &, std::string &why) override {
        why = "this virtual display is built without SDL2";
        return false;
    }
    void Close() override {}
    bool Present(std::vector<uint32_t> &) override { return true; }
    bool Hear(std::vector<uint32_t> &) override { return true; }
    void Resize() override {}
    void SetTitle(const std::string &) override {}
    void SetFullScreen(bool) override {}
    Picture Read() override { return Picture{}; }
};

} // namespace

std::unique_ptr<WindowBackend> MakeWindowBackend(const Config &, Screen &) { return std::make_unique<NoWindow>(); }

} // namespace vd
