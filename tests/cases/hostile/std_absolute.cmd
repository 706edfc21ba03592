copy: other.vesk
