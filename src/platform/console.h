#pragma once
// The console seam: where keys come from, where the video buffer goes, where tones sound.
// Three consoles exist: the terminal (nvconv), a scripted one for tests and a non-interactive
// one (nvbatch), on which message boxes write to standard error and answer Continue.
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/key_codes.h"

class console {
  public:
    virtual ~console() = default;
    // Waits for one key and returns its PC key code (character, or 256 plus scan code).
    virtual int read_key() = 0;
    // True when a key can be read without waiting.
    virtual bool key_waiting() = 0;
    // Puts the video buffer on the device (a no-op where there is none).
    virtual void present() {}
    // Sounds a tone of the given frequency for the given 10 ms units; never blocks.
    virtual void tone(int frequency, int units) {
        (void)frequency;
        (void)units;
    }
    // False on the console of the batch converter: no one answers prompts there.
    virtual bool interactive() const { return true; }
    // A message box was answered for the user (non-interactive consoles count them).
    virtual void prompt_reported() {}
    // Where a message box goes on a non-interactive console: one line, standard error by
    // default. A program that reports the failures by itself keeps them back.
    virtual void write_report(const std::string& line);
    // Hands the device back as it was found (the terminal's modes, cursor and screen).
    virtual void close() {}
};

// The console of this thread: each thread prompts on its own, so conversions that run at once
// on several threads each answer their own prompts. Until one is set, a thread's console is a
// non-interactive one of its own.
console& current_console();
// Makes the given console current for this thread (null restores its non-interactive one).
void set_console(console* replacement);

// Keys from a queue, tones recorded; for tests. When its keys run out it answers the abort key,
// which ends every menu, prompt, box and input field, so a test cannot hang.
// `keys` are typed one by one as the program waits for them, so they can answer a message box;
// `typed_ahead` keys were typed before (they come first) and are what flush_keys discards.
class scripted_console : public console {
  public:
    static constexpr int EXHAUSTED_KEY = KEY_ABORT;
    std::deque<int> keys;
    std::deque<int> typed_ahead;
    std::vector<std::pair<int, int>> tones; // frequency, units
    int presents = 0;
    int keys_read = 0;
    bool ran_out = false;

    void type(std::initializer_list<int> codes) { keys.insert(keys.end(), codes); }
    void type_text(const char* text) {
        while (*text) keys.push_back(static_cast<unsigned char>(*text++));
    }
    int read_key() override;
    void type_ahead(std::initializer_list<int> codes) {
        typed_ahead.insert(typed_ahead.end(), codes);
    }
    bool key_waiting() override { return !typed_ahead.empty(); }
    void present() override { ++presents; }
    void tone(int frequency, int units) override { tones.emplace_back(frequency, units); }
};

// No keys at all; prompts are written to standard error by the message boxes.
class batch_console : public console {
  public:
    int prompts = 0;
    int read_key() override { return KEY_ESC; }
    bool key_waiting() override { return false; }
    bool interactive() const override { return false; }
    void prompt_reported() override { ++prompts; }
};

// Makes a console current on this thread for the lifetime of the guard, then restores the
// previous one.
class scoped_console {
  public:
    explicit scoped_console(console& replacement) : previous_(&current_console()) {
        set_console(&replacement);
    }
    ~scoped_console() { set_console(previous_); }
    scoped_console(const scoped_console&) = delete;
    scoped_console& operator=(const scoped_console&) = delete;

  private:
    console* previous_;
};
