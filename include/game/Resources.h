#pragma once

#include <audio/AudioClip.h>
#include <audio/AudioConfiguration.h>
#include <audio/AudioInput.h>
#include <audio/AudioOutput.h>
#include <game/Anchor.h>
#include <game/CompoSprite.h>
#include <game/CompoSpriteSet.h>
#include <game/IFont.h>
#include <game/Sprite.h>
#include <game/SpriteProvider.h>
#include <game/SpriteSheet.h>
#include <game/TextGroupSet.h>
#include <gr/Rect.h>
#include <io/PathName.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

#include <map>
#include <string>
#include <vector>

namespace gr {
class Context;
}

namespace game {

// The one registry of the game's loaded resources: sprite sheets, composite
// sprite sets, fonts, text group sets and sound clips by key, every sprite
// and composite sprite by name, and the one audio output and input. Files are
// read from the bundle below the resource folder; file loaders keep what they
// load under the file's base name, clips under the name given. Main thread
// only.
class Resources : public lang::Object, public SpriteProvider {
public:
    // A value of the name registry. The entry holds what it names, so it can
    // never point at a released sprite.
    struct SpriteEntry {
        enum Type : int { SPRITE = 1, COMPOSPRITE = 2 };
        int type = SPRITE;
        std::string key;  // of the container
        lang::Ptr<Sprite> sprite;
        lang::Ptr<CompoSprite> compoSprite;
    };

    // A deferred load.
    struct QueueEntry {
        enum Type : int {
            SPRITESHEET = 0,
            COMPOSPRITESET = 1,
            BITMAPFONT = 2,
            TEXTGROUPSET = 3,
            STREAMEDAUDIO = 4
        };
        std::string name;
        std::string secondName;  // audio: the clip name
        int type = SPRITESHEET;
    };

    explicit Resources(gr::Context* context);
    ~Resources() override;
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    void setPath(const std::string& folder);
    const io::PathName& getPath() const { return m_path; }
    gr::Context* getContext() const { return m_context; }

    // Loaders. Without reload, what is stored under the key is returned and
    // the file is not touched. A load that fails leaves everything as it was.
    SpriteSheet* createSpriteSheet(const std::string& name, bool reload);
    CompoSpriteSet* createCompoSpriteSet(const std::string& name, bool reload);
    IFont* createBitmapFont(const std::string& name, bool reload);
    // Kept under the name itself; colour is 0xAABBGGRR.
    IFont* createSystemFont(const std::string& name, const std::string& fontName, int size,
                            int colour, bool reload);
    // Stored, then its locale codes are read.
    TextGroupSet* createTextGroupSet(const std::string& name, bool reload);
    // Kept under the name itself, replacing a sheet of that name.
    void addSpriteSheet(const std::string& name, SpriteSheet* sheet);
    // A sheet under the name with one sprite of the name over the current
    // frame.
    void captureSprite(const std::string& name);

    void queueCreateSpriteSheet(const std::string& name);
    void queueCreateCompoSpriteSet(const std::string& name);
    int queueSize() const { return static_cast<int>(m_queue.size()); }
    // Runs the first waiting load; it leaves the queue first, so a load that
    // throws is not tried again.
    void loadQueued();
    void loadAllQueued();

    // Releases take the base name; a key that is not stored does nothing.
    void releaseSpriteSheet(const std::string& name);
    void releaseCompoSpriteSet(const std::string& name);
    // The current font, when released, is current no more.
    void releaseFont(const std::string& name);
    void releaseTextGroupSet(const std::string& name);

    // SpriteProvider: the sprite registered under the name, or null.
    Sprite* getSprite(const std::string& name) override;
    CompoSprite* getCompoSprite(const std::string& name);
    SpriteSheet* getSpriteSheet(const std::string& key) const;
    // The sheet or set that carries the named sprite or composite sprite.
    SpriteSheet* findSpriteSheet(const std::string& name) const;
    CompoSpriteSet* findCompoSpriteSet(const std::string& name) const;
    IFont* getFont(const std::string& key) const;
    TextGroupSet* getTextGroupSet(const std::string& key) const;
    // Of a sprite or composite sprite; 0 for a name that is not registered.
    int getSpriteWidth(const std::string& name);
    int getSpriteHeight(const std::string& name);
    int getSpritePivotX(const std::string& name);
    int getSpritePivotY(const std::string& name);
    const std::map<std::string, SpriteEntry>& getSpriteEntries() const { return m_spriteNames; }

    // A name that is not registered draws nothing. Composite sprites are
    // drawn at their natural size.
    void drawSprite(const std::string& name, float x, float y, Anchor anchor);
    void drawSprite(const std::string& name, float x, float y, float width, float height,
                    Anchor anchor);

    // Makes the font stored under the name itself current.
    void useFont(const std::string& name);
    IFont* getCurrentFont() const { return m_font.ptr(); }
    const std::string& getCurrentFontName() const { return m_fontName; }
    void useLocale(const std::string& code) { m_locale = code; }
    const std::string& getLocale() const { return m_locale; }
    // Drops the set's loaded groups and loads the code's.
    void loadLocale(const std::string& setName, const std::string& code);
    // The text of the id in the current locale; the id itself when no set
    // has the name.
    std::string getString(const std::string& setName, const std::string& id);
    // These need a current font: without one they throw lang::Exception
    // "No font is set while trying to ...".
    void drawString(const std::string& setName, const std::string& id, float x, float y,
                    Anchor anchor);
    int getStringWidth(const std::string& text, int start, int count);
    int getFontMaxAscending();
    int getFontMaxDescending();
    int getFontLeading();
    int getFontTracking();
    int getFontHeight();

    // Also the clip rectangle of the context's 2D render state.
    void setClipRect(const gr::Rect& rect);
    const gr::Rect& getClipRect() const { return m_clipRect; }

    // Sound. At most one output and one input exist: making one releases
    // the one before. Clips are kept under the name given; a new clip of a
    // name stops the instances of the old one and takes its place.
    audio::AudioOutput* createAudioOutput(const audio::AudioConfiguration& config);
    audio::AudioInput* createAudioInput(const audio::AudioConfiguration& config);
    audio::AudioOutput* getAudioOutput() const { return m_audioOutput.ptr(); }
    audio::AudioInput* getAudioInput() const { return m_audioInput.ptr(); }
    // Streamed: decoded while it plays; otherwise decoded now, into memory.
    // The kind comes from the file name. Every call makes a new clip.
    audio::AudioClip* createAudio(const std::string& file, const std::string& name, bool stream);
    // The clips one after another; needs no output.
    audio::AudioClip* createCompositeAudio(const std::string& name,
                                           const std::vector<lang::Ptr<audio::AudioClip>>& clips);
    audio::AudioClip* getAudioClip(const std::string& name) const;

    // Without an audio output: createAudio, playAudio, stopAudio,
    // stopAllAudio and startAudioOutput throw lang::Exception "Trying to ...
    // but no audio output has been created", startAudioInput the same for
    // the input; isAudioPlaying is false, the master volume 0; setMasterVolume,
    // stopAudioOutput and stopAudioInput do nothing.
    //
    // The play id, -1 for a name without a clip.
    int playAudio(const std::string& name, float volume, bool loop, int track);
    void stopAudio(const std::string& name);
    void stopAllAudio();
    bool isAudioPlaying(const std::string& name);
    bool isAudioPlaying(int playId);
    // -1 until the output's first start or set.
    float getMasterVolume();
    void setMasterVolume(float volume);
    void startAudioOutput();
    void stopAudioOutput();
    void startAudioInput();
    void stopAudioInput();

private:
    // The key of a file loader and the bundle path of its file.
    static std::string keyOf(const std::string& name);
    std::string fileOf(const std::string& name) const;
    void enterSprites(const std::string& key, const SpriteSheet& sheet);
    void enterCompoSprites(const std::string& key, const CompoSpriteSet& set);
    template <class Names>
    void removeNames(const Names& names);
    void storeFont(const std::string& key, IFont* font);
    void queue(const std::string& name, int type);
    void requireFont(const char* what) const;
    void requireAudioOutput(const char* what) const;
    void storeAudioClip(const std::string& name, audio::AudioClip* clip);

    gr::Context* m_context;
    gr::Rect m_clipRect;
    lang::Ptr<audio::AudioOutput> m_audioOutput;
    lang::Ptr<audio::AudioInput> m_audioInput;
    // The current font is held, so that releasing or reloading it cannot
    // leave it dangling.
    lang::Ptr<IFont> m_font;
    std::string m_fontName;
    io::PathName m_path;
    std::string m_locale;
    std::map<std::string, lang::Ptr<TextGroupSet>> m_textGroupSets;
    std::map<std::string, lang::Ptr<SpriteSheet>> m_spriteSheets;
    std::map<std::string, lang::Ptr<CompoSpriteSet>> m_compoSpriteSets;
    std::map<std::string, lang::Ptr<IFont>> m_fonts;
    std::map<std::string, lang::Ptr<audio::AudioClip>> m_audioClips;
    std::map<std::string, SpriteEntry> m_spriteNames;
    std::vector<QueueEntry> m_queue;
};

}  // namespace game
