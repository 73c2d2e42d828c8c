/*
 * Plays the kept shot twice in a row with a tap after each round (Rounds.h), read back from its
 * text as a replay file is read. It then judges the run by its reports from the first tap on: the
 * attempt counter after each tap, and the second round's last attempt against the kept run's
 * blocks and outcome.
 */
#include "PlaysOn.h"

#include "Player.h"
#include "Refused.h"
#include "Rounds.h"
#include "WorkFolder.h"

#include <framework/linux/Replay.h>
#include <lang/string.h>

#include <cstdlib>

namespace shot {

namespace {

// An outcome as two runs of one shot share it: a best score is new once.
std::string withoutNewBest(std::string outcome) {
    const std::string newBest = " (new best)";
    // A best score is reported as new only once, so "won, score 6240 (new best)" compares as "won,
    // score 6240".
    if (lang::string::endsWith(outcome, newBest)) outcome.resize(outcome.size() - newBest.size());
    return outcome;
}

}  // namespace

void checkPlaysOn(const framework::Replay& kept, const Played& keptRun, const Player& player,
                  const WorkFolder& work, const std::string& name, const std::string& refused) {
    auto refuse = [&](const std::string& why) {
        throw Refused(refused + why + "; nothing was kept");
    };
    framework::Replay twice = rounds(kept, 2);
    // With a last frame of 300: the first tap is at 302, the rounds start 302 + 1 - 2 = 301 frames
    // apart, the second tap is at 603, and the end is at 603 + 40 + 1 = 644.
    const long long firstTap = tapFrame(kept), secondTap = roundFrames(kept) + tapFrame(kept);
    twice.setEnd(secondTap + RESTART + 1);
    const std::string text = twice.text(
        "The kept shot, a tap that plays again, the shot again\nand a tap: keep-shot's check.");
    try {
        twice = framework::Replay::parse(text, name + " cut at its win, played twice in a row");
    } catch (const std::exception& e) {
        refuse(std::string("played twice in a row, it does not read: ") + e.what());
    }
    const Played played = player.play(work.write("twice.txt", text), twice, "twice",
                                      name + " cut at its win, played on");

    // Each attempt of the shot's run plays again after the tap, and the last
    // wins as it did.
    const long long attempt = keptRun.summary.number("attempt"), last = 2 * attempt;
    // With a kept attempt of 3, the taps must begin attempts 4 and 7, and the second round's last
    // attempt is 6. Until an attempt is reported, now stays 0.
    long long now = 0;
    std::string blocks, outcome;
    bool playedAgain = false, afterSecond = false;
    for (const Report& report : played.run.log.reports()) {
        // Before the first tap, the first round plays as the kept run did.
        if (report.frame < firstTap) continue;
        const bool second = report.frame < secondTap;
        if (report.key == "attempt") {
            now = std::atoll(report.value.c_str());
            playedAgain = playedAgain || (second && now == attempt + 1);
            afterSecond = afterSecond || (!second && now == last + 1);
        } else if (second && now == last && report.key == "blocks destroyed") {
            blocks = report.value;
        } else if (second && now == last && report.key == "outcome") {
            outcome = report.value;
        }
    }
    if (!playedAgain)
        refuse("the tap at frame " + std::to_string(firstTap) +
               " after its end did not play again");
    if (withoutNewBest(outcome) != withoutNewBest(keptRun.summary.value("outcome")) ||
        blocks != keptRun.summary.value("blocks destroyed"))
        refuse("played again after a tap, it does not win as its first run did (attempt " +
               std::to_string(last) +
               (blocks.empty() ? " did not begin"
                               : ": blocks destroyed " + blocks +
                                     (outcome.empty() ? ", no outcome" : ", outcome: " + outcome)) +
               ")");
    if (!afterSecond)
        refuse("the tap at frame " + std::to_string(secondTap) +
               " after its second run did not play again");
}

}  // namespace shot
