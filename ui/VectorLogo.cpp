/*
 * Keeps the logo as SVG text and converts it on request into a JUCE drawable, parsing the text to
 * an XML tree first and building the drawable from that tree.
 */
#include "ui/VectorLogo.h"

// The raw string with the svg delimiter lets the quotes and parentheses in the markup stand
// unescaped.
const char* const vectorLogoSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="380 1080 2250 800">
<g id="emblem" fill="#ffffff">
<path fill-rule="evenodd" d="M1245 1360A260 260 0 1 0 1765 1360A260 260 0 1 0 1245 1360ZM1280 1360A225 225 0 1 0 1730 1360A225 225 0 1 0 1280 1360Z"/>
<path d="M1322 1300H1358L1328 1420H1292ZM1382 1250H1418L1388 1470H1352ZM1442 1200H1478L1448 1520H1412ZM1502 1170H1538L1508 1550H1472ZM1562 1210H1598L1568 1510H1532ZM1622 1260H1658L1628 1460H1592ZM1682 1305H1718L1688 1415H1652Z"/>
</g>
<g id="lettering" fill="#ffffff">
<path transform="translate(1040 1690)" d="M0 0H110V150H0ZM30 30V120H80V30ZM70 110H100L125 165H95Z"/>
<path transform="translate(1190 1690)" d="M0 0H30V120H80V0H110V150H0Z"/>
<path transform="translate(1340 1690)" d="M0 0H30V150H0Z"/>
<path transform="translate(1410 1690)" d="M0 0H30V120H110V150H0Z"/>
<path transform="translate(1560 1690)" d="M0 0H30V120H110V150H0Z"/>
<path transform="translate(1710 1690)" d="M0 0H110V150H0ZM30 30V120H80V30Z"/>
<path transform="translate(1860 1690)" d="M0 0H30L80 90V0H110V150H80L30 60V150H0Z"/>
</g>
</svg>)svg";

std::unique_ptr<juce::Drawable> createVectorLogo()
{
    const auto xml = juce::parseXML (juce::String (vectorLogoSvg));

    // Malformed text yields a null tree; returning null here keeps createFromSVG from
    // dereferencing it.
    if (xml == nullptr)
        return nullptr;

    return juce::Drawable::createFromSVG (*xml);
}
