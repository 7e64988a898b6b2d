#pragma once
// The settings kept in Tivrac.cfg besides the channel set: window places, port
// and line speed, graph window settings.
#include <cstdint>

#include "devices/OneBased.h"

// GraphFlags bits
constexpr uint8_t FlagRecording = 0x01;   // CheckBox4 "Добавление"
constexpr uint8_t FlagSeconds = 0x02;     // CheckBox3 "Секунды"
constexpr uint8_t FlagTime = 0x04;        // CheckBox2 "Время"
constexpr uint8_t FlagDate = 0x08;        // CheckBox1 "Дата"
constexpr uint8_t FlagMaximized = 0x80;   // graph window maximized at exit

struct Settings {
    // Window places. The panel's place is applied at once; the graph window's
    // four numbers are kept as unsigned 16-bit values until it is placed.
    bool PanelPlaceRead = false;
    int32_t PanelLeft = 80, PanelTop = 151;
    uint16_t GraphLeft = 0, GraphTop = 0, GraphHeight = 0, GraphWidth = 0;

    int32_t PortNumber = 0;               // 1..9 -> "COM1".."COM9"
    int32_t BaudIndex = 0;                // 0..3 -> 4800, 9600, 19200, 115200

    OneBased<int32_t, 6> SeriesChannel{}; // item index of ComboBox1..6
    int32_t SampleInterval = 0;           // seconds, SpinEdit1
    int32_t MaxRecords = 0;               // SpinEdit2
    int32_t GraphCountIndex = 0;          // ComboBox7: "1", "2", "4", "6"
    int32_t AutosaveMinutes = 0;          // SpinEdit3
    uint8_t GraphFlags = 0;
};
