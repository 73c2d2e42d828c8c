#include <pf/common/GameCenterServices.h>

namespace pf {

// The platform's game network, in the platform's file.
GameCenterServices* platformGameCenterServices();

namespace {

GameCenterServices* s_services = nullptr;

}  // namespace

GameCenterServices* GameCenterServices::instance() {
    return s_services ? s_services : platformGameCenterServices();
}

void GameCenterServices::setInstance(GameCenterServices* services) {
    s_services = services;
}

}  // namespace pf
