/*
 * Keeps a game's loaded assets by key: sprite sheets, composite sprite sets, fonts and text group
 * sets, each in its own table, plus one name table from sprite name to the sprite or composite
 * sprite and its set's key. Create calls load a file under m_path once and return the cached
 * object unless reload is set. Loading, adding and releasing keep the name table in step with the
 * set tables. Deferred loads wait in a first-in, first-out queue. Drawing and text go through the
 * name table and the current font.
 */
#include <game/BitmapFont.h>
#include <game/Resources.h>
#include <game/SystemFont.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <gr/SurfaceFormat.h>
#include <gr/Texture.h>
#include <io/BundleInputStream.h>
#include <lang/Exception.h>

namespace game {

// The clip rectangle starts wide and is only stored here; setClipRect is what also applies one to
// the context. getString reads text for m_locale.
Resources::Resources(gr::Context* context)
    : m_context(context), m_clipRect(-10000, -10000, 10000, 10000), m_locale("en_EN") {}

// The name table, which points into sheets and composite sets, and the current font are dropped
// before the tables that own those objects.
Resources::~Resources() {
    m_queue.clear();
    m_spriteNames.clear();
    m_font.reset();
    m_textGroupSets.clear();
    m_compoSpriteSets.clear();
    m_spriteSheets.clear();
    m_fonts.clear();
    m_audioClips.clear();
    // The output goes last: it stops its feeder, and the instances still
    // playing let their clips go here, on this thread.
    m_audioInput.reset();
    m_audioOutput.reset();
}

void Resources::setPath(const std::string& folder) {
    m_path = io::PathName(folder);
}

// A file's key is the basename that io::PathName gives for its name, so names that differ only in
// folder share one key.
std::string Resources::keyOf(const std::string& name) {
    return io::PathName(name).basename();
}

// Joins the folder from setPath with the name's path; the folder never affects the key.
std::string Resources::fileOf(const std::string& name) const {
    return io::PathName(m_path.path(), io::PathName(name).path()).path();
}

template <class Names>
void Resources::removeNames(const Names& names) {
    for (const auto& entry : names) m_spriteNames.erase(entry.first);
}

void Resources::enterSprites(const std::string& key, const SpriteSheet& sheet) {
    for (const auto& entry : sheet.getSprites()) {
        // Sprites and composite sprites share one name table, so a later set overwrites an earlier
        // entry of the same name; the slot is reset so a name that was a composite sprite keeps no
        // stale composite pointer.
        SpriteEntry& slot = m_spriteNames[entry.first];
        slot = SpriteEntry();
        slot.type = SpriteEntry::SPRITE;
        slot.key = key;
        slot.sprite = entry.second;
    }
}

void Resources::enterCompoSprites(const std::string& key, const CompoSpriteSet& set) {
    for (const auto& entry : set.getCompoSprites()) {
        SpriteEntry& slot = m_spriteNames[entry.first];
        slot = SpriteEntry();
        slot.type = SpriteEntry::COMPOSPRITE;
        slot.key = key;
        slot.compoSprite = entry.second;
    }
}

// Loading.

SpriteSheet* Resources::createSpriteSheet(const std::string& name, bool reload) {
    const std::string key = keyOf(name);
    auto it = m_spriteSheets.find(key);
    // With reload, or on first use, the new sheet is built before the tables change, so a
    // constructor that throws leaves the old sheet and its names in place.
    if (!reload && it != m_spriteSheets.end()) return it->second.ptr();
    lang::Ptr<SpriteSheet> sheet = new SpriteSheet(m_context, fileOf(name));
    it = m_spriteSheets.find(key);
    // Old names go before new ones are entered: a sprite only in the old sheet stops resolving,
    // one in both now points at the new sheet.
    if (it != m_spriteSheets.end()) removeNames(it->second->getSprites());
    enterSprites(key, *sheet);
    m_spriteSheets[key] = sheet;
    return sheet.ptr();
}

CompoSpriteSet* Resources::createCompoSpriteSet(const std::string& name, bool reload) {
    const std::string key = keyOf(name);
    auto it = m_compoSpriteSets.find(key);
    if (!reload && it != m_compoSpriteSets.end()) return it->second.ptr();
    lang::Ptr<CompoSpriteSet> set;
    {
        io::BundleInputStream in(fileOf(name));
        set = new CompoSpriteSet(in, this);
    }
    // The set was given this registry while it built, so the table is searched again rather than
    // reusing the earlier iterator.
    it = m_compoSpriteSets.find(key);
    if (it != m_compoSpriteSets.end()) removeNames(it->second->getCompoSprites());
    enterCompoSprites(key, *set);
    m_compoSpriteSets[key] = set;
    return set.ptr();
}

void Resources::storeFont(const std::string& key, IFont* font) {
    m_fonts[key] = font;
    // A reloaded current font stays current as the new one.
    if (m_font && key == m_fontName) m_font = font;
}

IFont* Resources::createBitmapFont(const std::string& name, bool reload) {
    const std::string key = keyOf(name);
    auto it = m_fonts.find(key);
    if (!reload && it != m_fonts.end()) return it->second.ptr();
    lang::Ptr<IFont> font = new BitmapFont(m_context, fileOf(name));
    storeFont(key, font.ptr());
    return font.ptr();
}

IFont* Resources::createSystemFont(const std::string& name, const std::string& fontName, int size,
                                   int colour, bool reload) {
    // A system font is keyed by name exactly as given, with no keyOf; on reload storeFont also
    // swaps it in if it is current.
    auto it = m_fonts.find(name);
    if (!reload && it != m_fonts.end()) return it->second.ptr();
    lang::Ptr<IFont> font = new SystemFont(m_context, fontName, size, colour, 0);
    storeFont(name, font.ptr());
    return font.ptr();
}

TextGroupSet* Resources::createTextGroupSet(const std::string& name, bool reload) {
    const std::string key = keyOf(name);
    auto it = m_textGroupSets.find(key);
    if (!reload && it != m_textGroupSets.end()) return it->second.ptr();
    lang::Ptr<TextGroupSet> set = new TextGroupSet(fileOf(name));
    m_textGroupSets[key] = set;
    set->loadLocaleCodes();
    return set.ptr();
}

void Resources::addSpriteSheet(const std::string& name, SpriteSheet* sheet) {
    // name is the key as given. A null sheet removes the old sheet's names and stores an empty
    // entry, which getSpriteSheet reports as nullptr.
    lang::Ptr<SpriteSheet> held = sheet;
    auto it = m_spriteSheets.find(name);
    if (it != m_spriteSheets.end()) removeNames(it->second->getSprites());
    if (sheet) enterSprites(name, *sheet);
    m_spriteSheets[name] = held;
}

void Resources::captureSprite(const std::string& name) {
    auto it = m_spriteSheets.find(name);
    if (it != m_spriteSheets.end()) {
        // The frame is copied as 32-bit RGBA: only an image of that format and
        // of the frame's size takes it as it is. Another gets a new sheet.
        gr::Image* image = it->second->getImage();
        gr::Texture* texture = image ? image->getTexture() : nullptr;
        // Example: with an 800 by 600 context and a 1024 by 1024 texture of that format, the
        // capture goes into the existing image and the sheet and sprite are kept.
        if (image && texture && image->format() == gr::SurfaceFormat::SURFACE_A8B8G8R8 &&
            texture->width() >= m_context->width() && texture->height() >= m_context->height()) {
            m_context->capture(image);
            return;
        }
    }
    // Otherwise a new image is captured and wrapped in a one-sprite sheet whose sprite, also
    // called name, covers the whole image from 0,0; addSpriteSheet replaces any sheet under that
    // key.
    lang::Ptr<gr::Image> image = m_context->capture(static_cast<gr::Image*>(nullptr));
    lang::Ptr<SpriteSheet> sheet = new SpriteSheet(image.ptr());
    sheet->createSprite(name, 0, 0, image->width(), image->height(), 0, 0);
    addSpriteSheet(name, sheet.ptr());
}

// Deferred loading.

void Resources::queue(const std::string& name, int type) {
    // Duplicates are judged by name alone: a name already queued keeps its first type and
    // position.
    for (const QueueEntry& entry : m_queue)
        if (entry.name == name) return;
    QueueEntry entry;
    entry.name = name;
    entry.type = type;
    m_queue.push_back(entry);
}

void Resources::queueCreateSpriteSheet(const std::string& name) {
    queue(name, QueueEntry::SPRITESHEET);
}

void Resources::queueCreateCompoSpriteSet(const std::string& name) {
    queue(name, QueueEntry::COMPOSPRITESET);
}

void Resources::loadQueued() {
    if (m_queue.empty()) return;
    // The entry is removed before loading, so a load that throws has already left the queue and
    // the next call moves on. Each call loads at most one entry, oldest first, and never forces a
    // reload.
    const QueueEntry entry = m_queue.front();
    m_queue.erase(m_queue.begin());
    switch (entry.type) {
        case QueueEntry::SPRITESHEET:
            createSpriteSheet(entry.name, false);
            break;
        case QueueEntry::COMPOSPRITESET:
            createCompoSpriteSet(entry.name, false);
            break;
        case QueueEntry::BITMAPFONT:
            createBitmapFont(entry.name, false);
            break;
        case QueueEntry::TEXTGROUPSET:
            createTextGroupSet(entry.name, false);
            break;
        case QueueEntry::STREAMEDAUDIO:
            // For streamed audio, name is the file and secondName the name the clip is stored
            // under.
            createAudio(entry.name, entry.secondName, true);
            break;
        default:
            break;
    }
}

void Resources::loadAllQueued() {
    while (!m_queue.empty()) loadQueued();
}

// Release.

void Resources::releaseSpriteSheet(const std::string& name) {
    // Release maps names through keyOf like the create calls; an unknown name does nothing.
    auto it = m_spriteSheets.find(keyOf(name));
    if (it == m_spriteSheets.end()) return;
    removeNames(it->second->getSprites());
    m_spriteSheets.erase(it);
}

void Resources::releaseCompoSpriteSet(const std::string& name) {
    auto it = m_compoSpriteSets.find(keyOf(name));
    if (it == m_compoSpriteSets.end()) return;
    removeNames(it->second->getCompoSprites());
    m_compoSpriteSets.erase(it);
}

void Resources::releaseFont(const std::string& name) {
    auto it = m_fonts.find(keyOf(name));
    if (it == m_fonts.end()) return;
    // Releasing the current font also clears it, after which the font calls below throw until
    // useFont picks another.
    if (it->second == m_font) {
        m_font.reset();
        m_fontName.clear();
    }
    m_fonts.erase(it);
}

void Resources::releaseTextGroupSet(const std::string& name) {
    m_textGroupSets.erase(keyOf(name));
}

// Look-up.

Sprite* Resources::getSprite(const std::string& name) {
    // nullptr both for unknown names and for composite sprites; getCompoSprite is the mirror case.
    auto it = m_spriteNames.find(name);
    if (it == m_spriteNames.end() || it->second.type != SpriteEntry::SPRITE) return nullptr;
    return it->second.sprite.ptr();
}

CompoSprite* Resources::getCompoSprite(const std::string& name) {
    auto it = m_spriteNames.find(name);
    if (it == m_spriteNames.end() || it->second.type != SpriteEntry::COMPOSPRITE) return nullptr;
    return it->second.compoSprite.ptr();
}

SpriteSheet* Resources::getSpriteSheet(const std::string& key) const {
    auto it = m_spriteSheets.find(key);
    return it == m_spriteSheets.end() ? nullptr : it->second.ptr();
}

SpriteSheet* Resources::findSpriteSheet(const std::string& name) const {
    // Goes from a sprite name to its sheet through the key kept in the name table.
    auto it = m_spriteNames.find(name);
    if (it == m_spriteNames.end() || it->second.type != SpriteEntry::SPRITE) return nullptr;
    return getSpriteSheet(it->second.key);
}

CompoSpriteSet* Resources::findCompoSpriteSet(const std::string& name) const {
    auto it = m_spriteNames.find(name);
    if (it == m_spriteNames.end() || it->second.type != SpriteEntry::COMPOSPRITE) return nullptr;
    auto set = m_compoSpriteSets.find(it->second.key);
    return set == m_compoSpriteSets.end() ? nullptr : set->second.ptr();
}

IFont* Resources::getFont(const std::string& key) const {
    auto it = m_fonts.find(key);
    return it == m_fonts.end() ? nullptr : it->second.ptr();
}

TextGroupSet* Resources::getTextGroupSet(const std::string& key) const {
    auto it = m_textGroupSets.find(key);
    return it == m_textGroupSets.end() ? nullptr : it->second.ptr();
}

int Resources::getSpriteWidth(const std::string& name) {
    // Plain sprites are tried first, composite ones second; a name in neither gives 0, as in the
    // height and pivot getters.
    if (Sprite* sprite = getSprite(name)) return sprite->getWidth();
    if (CompoSprite* compo = getCompoSprite(name)) return compo->getWidth();
    return 0;
}

int Resources::getSpriteHeight(const std::string& name) {
    if (Sprite* sprite = getSprite(name)) return sprite->getHeight();
    if (CompoSprite* compo = getCompoSprite(name)) return compo->getHeight();
    return 0;
}

int Resources::getSpritePivotX(const std::string& name) {
    if (Sprite* sprite = getSprite(name)) return sprite->getPivotX();
    if (CompoSprite* compo = getCompoSprite(name)) return compo->getPivotX();
    return 0;
}

int Resources::getSpritePivotY(const std::string& name) {
    if (Sprite* sprite = getSprite(name)) return sprite->getPivotY();
    if (CompoSprite* compo = getCompoSprite(name)) return compo->getPivotY();
    return 0;
}

// Drawing and text.

void Resources::drawSprite(const std::string& name, float x, float y, Anchor anchor) {
    // Names not loaded are skipped silently; any entry not marked composite is drawn as a plain
    // sprite.
    auto it = m_spriteNames.find(name);
    if (it == m_spriteNames.end()) return;
    const SpriteEntry& entry = it->second;
    if (entry.type == SpriteEntry::COMPOSPRITE)
        entry.compoSprite->draw(m_context, x, y, anchor);
    else
        entry.sprite->draw(m_context, x, y, anchor);
}

void Resources::drawSprite(const std::string& name, float x, float y, float width, float height,
                           Anchor anchor) {
    auto it = m_spriteNames.find(name);
    if (it == m_spriteNames.end()) return;
    const SpriteEntry& entry = it->second;
    // A composite sprite is drawn at its own size; width and height reach only plain sprites.
    if (entry.type == SpriteEntry::COMPOSPRITE)
        entry.compoSprite->draw(m_context, x, y, anchor);
    else
        entry.sprite->draw(m_context, x, y, width, height, anchor);
}

void Resources::useFont(const std::string& name) {
    // Looked up as stored, with no keyOf; an unknown name leaves the current font unchanged.
    auto it = m_fonts.find(name);
    if (it == m_fonts.end()) return;
    m_font = it->second;
    m_fontName = name;
}

void Resources::loadLocale(const std::string& setName, const std::string& code) {
    auto it = m_textGroupSets.find(setName);
    if (it == m_textGroupSets.end()) return;
    it->second->releaseTextGroup("ALL");
    it->second->loadTextGroup(code);
}

std::string Resources::getString(const std::string& setName, const std::string& id) {
    auto it = m_textGroupSets.find(setName);
    // Without that set the id itself is returned; otherwise the group for m_locale, not the code
    // last loaded, is asked.
    if (it == m_textGroupSets.end()) return id;
    return it->second->getTextGroup(m_locale)->get(id);
}

void Resources::requireFont(const char* what) const {
    // Each font call below runs this check first.
    if (!m_font) throw lang::Exception(lang::Format(what));
}

void Resources::drawString(const std::string& setName, const std::string& id, float x, float y,
                           Anchor anchor) {
    requireFont("No font is set while trying to draw string");
    m_font->drawString(m_context, getString(setName, id), x, y, anchor);
}

int Resources::getStringWidth(const std::string& text, int start, int count) {
    requireFont("No font is set while trying to get string width");
    return m_font->getStringWidth(text, start, count);
}

int Resources::getFontMaxAscending() {
    requireFont("No font is set while trying to get font max ascending");
    return m_font->getMaxAscending();
}

int Resources::getFontMaxDescending() {
    requireFont("No font is set while trying to get font max descending");
    return m_font->getMaxDescending();
}

int Resources::getFontLeading() {
    requireFont("No font is set while trying to get font leading");
    return m_font->getLeading();
}

int Resources::getFontTracking() {
    requireFont("No font is set while trying to get font tracking");
    return m_font->getTracking();
}

int Resources::getFontHeight() {
    requireFont("No font is set while trying to get font height!");
    // Ascent plus descent, without leading: 12 above and 4 below give 16.
    return m_font->getMaxAscending() + m_font->getMaxDescending();
}

void Resources::setClipRect(const gr::Rect& rect) {
    m_clipRect = rect;
    // Kept in m_clipRect and also written into the context's 2D render state.
    m_context->getRenderState2D().clipRect = rect;
}

}  // namespace game
