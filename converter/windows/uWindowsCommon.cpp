#include "uWindowsCommon.h"

int CurrentProductID() { return ProductConfig ? ProductConfig->ProductID : 417; }

String CurrentCompanyWord() { return ProductConfig ? ProductConfig->CompanyWord : CompanyWordOf(CurrentProductID()); }

String CurrentBrandPage() { return ProductConfig ? ProductConfig->BrandPage : String(); }
