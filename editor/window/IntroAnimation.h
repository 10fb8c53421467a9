// The window's opening animation: the header, then the footer, fade and rise into place while
// the stage lights up.
#pragma once

/** A plain record stepped by the window's frame clock. The constructor of the window sets it
    pending; the first frame starts it, and it is done after max (520, its groups' length) ms. */
struct IntroAnimation
{
    enum Mode
    {
        done = 0,
        pending = 1,
        running = 2
    };

    float staggerMs = 40.0f;    // between the starts of successive groups
    float durationMs = 280.0f;  // of one group's fade and slide
    float offsetPx = 8.0f;      // how far below its place a group starts
    int mode = done;
    int groupCount = 1;
    float elapsedMs = 0.0f;

    /** How long it runs: at least 520 ms, so the stage's reveal has its time. */
    float lengthMs() const noexcept;

    /** One frame: pending starts running (adding no time), running adds the frame's time and
        ends when its length is over. */
    void advance (float dtMs) noexcept;

    /** What the groups and the stage show at the current state. */
    struct Look
    {
        float headerAlpha = 1.0f, footerAlpha = 1.0f;
        float headerOffset = 0.0f, footerOffset = 0.0f;
        float reveal = 1.0f;
    };

    Look evaluate() const noexcept;
};
