"""How users reach the makers of morvantis."""

CONTACT_ADDRESS = "feature-requests@morvantis.dev"
