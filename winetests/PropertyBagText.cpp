/*
 * Reads one named property as text and accepts it only when it is stored as a BSTR.
 */
#include "winetests/PropertyBagText.h"

#include "winetests/JsonText.h"

#include <oleauto.h>

std::string BagString(IPropertyBag* bag, const wchar_t* name) {
    VARIANT value;
    VariantInit(&value);
    std::string text = "?";
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR) {
        text = Utf8(value.bstrVal);
    }
    // Frees the BSTR, which Utf8 has already converted into a separate string.
    VariantClear(&value);
    return text;
}
