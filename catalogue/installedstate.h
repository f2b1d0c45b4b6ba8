#pragma once

class ProductObject;

// Installed-state detection of a product: where its content is, then which state it is in.
// Run in this order at the end of every load and on drive events.
//
// This first form only derives ownership from the owned-products join and gives owned
// products NotInstalled and the rest Shop; the detection from the registry layer, content
// folders and the products database replaces it.
void refreshContentVersion(ProductObject *product);
void refreshSoftwareStatus(ProductObject *product);
