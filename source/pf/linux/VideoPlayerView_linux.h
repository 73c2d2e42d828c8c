#pragma once

#include <framework/linux/Overlay.h>
#include <gr/Context.h>
#include <gr/Image.h>
#include <lang/Ptr.h>
#include <pf/common/VideoPlayerMovie.h>

#include <cstdint>
#include <vector>

namespace pf {

// The video player's views, drawn over the game through the drawing context:
// the background that fills the surface and takes every touch, the movie's
// picture fitted into it, the busy indicator at its centre and the close
// button at its top left, and the hide that shrinks it all to its centre.
class VideoPlayerView {
public:
    // Tracks a touch on the close button; true when a touch that began on the
    // button ends on it.
    bool touch(framework::Overlay::TouchPhase phase, float x, float y);

    void setSpinning(bool spinning) { m_spinning = spinning; }
    bool spinning() const { return m_spinning; }
    // The movie's own view, put in from the first playable state to its end;
    // taking it out frees its texture, so views that shrink away after their
    // player closed hold nothing of the context.
    void setPictureShown(bool shown);
    bool pictureShown() const { return m_pictureShown; }

    // Into the root view, opaque and in front; stops a hide under way.
    void show();
    // From the root view: counts as hidden at once, gone when the shrink
    // started at now is over. Nothing when it already counts as hidden.
    void hide(std::int64_t now);
    // Counts as shown without entering the root view (a movie became playable).
    void markShown() { m_hidden = false; }
    bool hidden() const { return m_hidden; }
    // In the root view at now: shown, or still shrinking.
    bool attached(std::int64_t now) const;

    // Draws over the frame in the context; the picture is the movie's latest.
    void draw(gr::Context& context, const VideoPlayerMovie::Frame* picture, std::int64_t now);

    // The colour of the background, 0xAARRGGBB.
    static constexpr unsigned kBackground = 0xFF001A00;
    static constexpr int kButtonSize = 32;
    static constexpr std::int64_t kHideMicros = 300000;

private:
    void drawPicture(gr::Context& context, const VideoPlayerMovie::Frame& picture);
    void drawIndicator(gr::Context& context, std::int64_t now);
    void drawCloseButton(gr::Context& context);
    static bool onButton(float x, float y);

    bool m_attached = false;
    bool m_hidden = true;
    std::int64_t m_hideStart = 0;
    bool m_spinning = false;
    bool m_pictureShown = false;
    bool m_buttonTouched = false;
    lang::Ptr<gr::Image> m_image;
    gr::Context* m_imageContext = nullptr;
    unsigned m_serial = 0;
    std::vector<unsigned char> m_rows;
};

}  // namespace pf
