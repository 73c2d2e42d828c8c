#pragma once

// The rating trigger: tells the rate-this-app prompt when the game was
// launched and each time it comes back to the foreground.
class GameAppirater {
public:
    // Once, at start-up.
    static void appStarted();
    // On every activation; the prompt may ask then.
    static void appBecameActive();
};
