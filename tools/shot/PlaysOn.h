#pragma once

#include <string>

namespace framework {
class Replay;
}

namespace shot {

class Player;
class WorkFolder;
struct Played;

// The kept shot played on after its end as its users play it: a tap where
// "TAP TO PLAY AGAIN" shows, which must play again, the shot once more,
// which must win as its first run did, and a tap after that (the long-run
// benchmark's round, Rounds.h). keptRun is the shot's run to its end; name,
// how the shot is named. Throws Refused, saying why after refused, when it
// does not.
void checkPlaysOn(const framework::Replay& kept, const Played& keptRun, const Player& player,
                  const WorkFolder& work, const std::string& name, const std::string& refused);

}  // namespace shot
