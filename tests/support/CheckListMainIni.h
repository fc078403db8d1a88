#pragma once

#include <QString>

namespace joken::test {

// A one-tab report whose conditions are a text field (1), the label 地域 (2),
// a multi-choice list of regions 東京, 大阪, 名古屋 (3) and a number field (4).
// `noneChecked` is written as NONE_CHECKED= unless empty.
inline QString checkListMainIni(const QString& noneChecked = {})
{
    QString ini
        = QStringLiteral("[CAPTION]\nCAPTION=地域別\n"
                         "[FORM]\nHEIGHT=5100\nWIDTH=7905\n"
                         "[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=条件\n"
                         "[CONTROL_COUNT]\nCOUNT=4\n"
                         "[CONTROL1]\nTYPE=TEXT\nTOP=120\nLEFT=1200\nTAB=1\nWIDTH=1995\nMAXLENGTH=0\n"
                         "[CONTROL2]\nTYPE=LABEL\nTOP=540\nLEFT=120\nTAB=1\nCAPTION=地域\n"
                         "[CONTROL3]\nTYPE=CHECKLIST\nTOP=540\nLEFT=1200\nTAB=1\nWIDTH=1995\nHEIGHT=1200\n"
                         "ITEM_COUNT=3\nITEM_TEXT1=東京\nITEM_TEXT2=大阪\nITEM_TEXT3=名古屋\n");
    if (!noneChecked.isEmpty()) {
        ini += QStringLiteral("NONE_CHECKED=%1\n").arg(noneChecked);
    }
    ini += QStringLiteral("[CONTROL4]\nTYPE=NUMBER\nTOP=1860\nLEFT=1200\nTAB=1\nWIDTH=1995\nMAXLENGTH=0\n");
    return ini;
}

} // namespace joken::test
