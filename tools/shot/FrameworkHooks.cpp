// The replay reader comes with the framework library, whose frame driver
// calls the two hooks a game defines. The tool runs no game, so its hooks
// make nothing.

#include <framework/App.h>

namespace framework {

void configure(App::Configuration&, OSInterface&) {}

App* init(OSInterface*, gr::Context*) {
    return nullptr;
}

}  // namespace framework
