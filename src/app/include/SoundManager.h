#pragma once

#include <map>
#include <string>

struct Mix_Chunk;
struct _Mix_Music;
typedef struct _Mix_Music Mix_Music;

// The sound effects the game asks for, by id.
enum class GameSound : int {
    Win = 0,     // player 1 won the round
    Pass = 1,    // a turn is passed
    Place = 2,   // a tile is laid; also every menu click
    Select = 3,  // the human picks a tile that can be laid
    Refuse = 4,  // a pick or a draw is refused
    Lose = 5,    // player 2 won the round
    Take = 6,    // a tile is drawn from the boneyard
};

// Music tracks.
constexpr int kMenuMusic = 0;
constexpr int kRoundMusic = 1;

// Music volumes when on, and the sound effects' volume when on (mixer
// volumes run from 0 to 128).
constexpr int kMusicVolumeOn = 63;
constexpr int kSoundVolumeOn = 127;

// Plays the music tracks and sound effects through SDL_mixer, but only while
// `opened` is 1. Nothing in the game opens the audio device or fills the
// tables, so every request is taken and the game runs silent; the fields
// are public for the code that would.
class SoundManager {
public:
    static constexpr int kChannels = 32;

    SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;
    ~SoundManager();

    // When opened: frees the music and the chunks, closes the mixer, empties
    // the tables and frees every channel; otherwise nothing.
    void Close();
    // When opened: replaces the music by the track's file, faded in over one
    // second and looped for ever. A track without a file plays nothing.
    void PlayMusic(int track);
    // When opened and a play is available: starts the sound once on the
    // first free channel at the sound volume.
    void PlaySound(int id);
    void PlaySound(GameSound sound) { PlaySound(static_cast<int>(sound)); }

    // Stores the volume and passes it to the mixer when opened.
    void SetMusicVolume(int volume);
    // Stores the volume; it applies from the next PlaySound.
    void SetSoundVolume(int volume);

    // Music at kMusicVolumeOn or 0, sound effects at kSoundVolumeOn or 0, as
    // the settings' switches say.
    void ApplySwitches(int musicOn, int soundOn);

    // Created by the game object when null; deleted and cleared at shut-down.
    static SoundManager* singleton;

    int opened = 0;
    std::map<int, Mix_Chunk*> chunks;
    std::map<int, std::string> musicFiles;
    Mix_Music* currentMusic = nullptr;
    std::string musicBytes;  // the playing music's file, read by the mixer as it plays
    Mix_Chunk* channels[kChannels] = {};
    int channelCount = 0;    // channels in use, at most kChannels
    int availablePlays = 0;  // a sound starts only while positive
    int soundVolume = 128;
    int musicVolume = 128;
};
