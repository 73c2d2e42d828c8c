// The test executable plays the game: it defines the two hooks that the
// frame calls, and each test decides what they do.

#include "Fakes.h"

namespace fakes {

std::function<void(framework::App::Configuration&, framework::OSInterface&)> configureHook;
std::function<framework::App*(framework::OSInterface*, gr::Context*)> initHook;

}  // namespace fakes

namespace framework {

void configure(App::Configuration& config, OSInterface& os) {
    if (fakes::configureHook) fakes::configureHook(config, os);
}

App* init(OSInterface* os, gr::Context* context) {
    return fakes::initHook ? fakes::initHook(os, context) : nullptr;
}

}  // namespace framework
